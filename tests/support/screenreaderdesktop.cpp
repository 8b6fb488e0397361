#include "screenreaderdesktop.h"

#include "processend.h"

#include <QJsonDocument>
#include <QTest>

namespace {

const QString Client = QStringLiteral(LORVIK_ATSPI_CLIENT);
// Debian's own Python: it has the AT-SPI and X bindings, another one on PATH may not.
const QString Python = QStringLiteral("/usr/bin/python3");

} // namespace

ScreenReaderDesktop::ScreenReaderDesktop() = default;

ScreenReaderDesktop::~ScreenReaderDesktop()
{
    testsupport::endProcess(xServer_);
}

bool ScreenReaderDesktop::start()
{
    // Xvfb takes the first free display and writes its number on standard output.
    xServer_.setStandardErrorFile(QProcess::nullDevice());
    xServer_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (!xServer_.waitForStarted() || !xServer_.waitForReadyRead(20000))
        return false;
    display_ = u':' + QString::fromUtf8(xServer_.readLine()).trimmed();
    return bus_.start(display_);
}

QStringList ScreenReaderDesktop::programEnvironment() const
{
    return {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display_,
            "DBUS_SESSION_BUS_ADDRESS=" + bus_.address(), "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
            // Qt's bridge finds the accessibility bus through the session bus; given this it
            // connects but never switches on.
            "AT_SPI_BUS_ADDRESS"};
}

QProcessEnvironment ScreenReaderDesktop::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display_);
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus_.address());
    environment.remove("AT_SPI_BUS_ADDRESS");
    environment.remove("QT_QPA_PLATFORM");
    return environment;
}

QJsonObject ScreenReaderDesktop::describe(const QString& application)
{
    return runClient({application, "describe"});
}

QJsonObject ScreenReaderDesktop::askTimes(const QString& application, int times)
{
    return runClient({application, "ask", QString::number(times)});
}

QJsonObject ScreenReaderDesktop::runClient(const QStringList& arguments)
{
    QProcess client;
    client.setProcessEnvironment(clientEnvironment());
    client.start(Python, QStringList{Client} + arguments);
    if (!client.waitForFinished(120000) || client.exitCode() != 0) {
        qWarning().noquote() << "the AT-SPI client failed:" << client.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(client.readAllStandardOutput()).object();
}

bool ScreenReaderDesktop::type(const QStringList& keys)
{
    return typeWith("type", keys);
}

bool ScreenReaderDesktop::typeAtOnce(const QStringList& keys)
{
    return typeWith("type-at-once", keys);
}

bool ScreenReaderDesktop::typeWith(const QString& command, const QStringList& keys)
{
    QProcess client;
    client.setProcessEnvironment(clientEnvironment());
    client.start(Python, QStringList{Client, command} + keys);
    if (!client.waitForFinished(60000) || client.exitCode() != 0) {
        qWarning().noquote() << "keys not typed:" << client.readAllStandardError();
        return false;
    }
    return true;
}

std::unique_ptr<ScreenReaderDesktop::Listening>
ScreenReaderDesktop::listen(const QString& application, double seconds, const QStringList& keys)
{
    auto listening = std::make_unique<Listening>();
    listening->process.setProcessEnvironment(clientEnvironment());
    listening->process.start(
        Python, QStringList{Client, application, "listen", QString::number(seconds)} + keys);
    // Once it says so, it listens: what happens from then on is heard.
    if (!listening->process.waitForStarted() ||
        !QTest::qWaitFor([&] { return listening->process.canReadLine(); }, 30000) ||
        listening->process.readLine().trimmed() != "ready") {
        qWarning().noquote() << "the AT-SPI client did not start listening:"
                             << listening->process.readAllStandardError();
        return nullptr;
    }
    return listening;
}

std::optional<QList<QJsonObject>> ScreenReaderDesktop::Listening::events()
{
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning().noquote() << "the AT-SPI client failed:" << process.readAllStandardError();
        return std::nullopt;
    }
    QList<QJsonObject> heard;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.trimmed().isEmpty())
            heard << QJsonDocument::fromJson(line).object();
    }
    return heard;
}
