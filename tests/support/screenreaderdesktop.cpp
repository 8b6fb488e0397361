/*
 * Brings up a private desktop for screen reader tests and drives it through helper processes.
 * start runs the compositor and its keyboard first when Wayland is chosen, then the X server in
 * either case, and last the accessibility bus, which needs the X display's number. The
 * environments handed to programs and clients are built from the addresses gathered on the way, so
 * they are complete only after start has succeeded. Questions and listening go through a Python
 * client started for each request, while keys go through that client on X and through the
 * long-lived keyboard process on Wayland.
 */
#include "screenreaderdesktop.h"

#include "processend.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString Client = QStringLiteral(LORVIK_ATSPI_CLIENT);
// Debian's own Python: it has the AT-SPI and X bindings, another one on PATH may not.
const QString Python = QStringLiteral("/usr/bin/python3");
#ifdef LORVIK_TEST_KEYBOARD
const QString WaylandKeyboard = QStringLiteral(LORVIK_TEST_KEYBOARD);
#else
const QString WaylandKeyboard;
#endif

// A compositor with nothing but the window system: no XWayland, no bar, no background.
const QByteArray CompositorSettings = "xwayland disable\n";

// Any value other than "wayland", or no value, means X11.
ScreenReaderDesktop::WindowSystem chosenWindowSystem()
{
    return qEnvironmentVariable("LORVIK_TEST_DESKTOP") == u"wayland"
               ? ScreenReaderDesktop::WindowSystem::Wayland
               : ScreenReaderDesktop::WindowSystem::X11;
}

// The compositor's socket in its runtime folder, once it has made it.
QString socketIn(const QDir& runtime)
{
    // Sockets are listed only with QDir::System. A name such as wayland-1 is returned, while
    // wayland-1.lock is passed over.
    const QStringList sockets = runtime.entryList({"wayland-*"}, QDir::System);
    for (const QString& name : sockets) {
        if (!name.endsWith(u".lock"))
            return runtime.filePath(name);
    }
    // An empty path means the socket is not there yet; startWayland polls on that.
    return {};
}

} // namespace

ScreenReaderDesktop::ScreenReaderDesktop()
    : windowSystem_(chosenWindowSystem())
{
}

ScreenReaderDesktop::~ScreenReaderDesktop()
{
    // The keyboard ends when its input does, having given back what it took.
    keyboard_.closeWriteChannel();
    // The keyboard is given time to leave while the compositor it is connected to still runs,
    // hence the order of these steps. On X11 it was never started and the wait returns at once.
    keyboard_.waitForFinished(5000);
    testsupport::endProcess(keyboard_);
    testsupport::endProcess(compositor_);
    testsupport::endProcess(xServer_);
}

bool ScreenReaderDesktop::start()
{
    // A Wayland desktop goes on to start the X server as well, for the screen reader and the
    // clients.
    if (windowSystem_ == WindowSystem::Wayland && !startWayland())
        return false;
    return startX11() && bus_.start(display_);
}

bool ScreenReaderDesktop::startX11()
{
    // Xvfb takes the first free display and writes its number on standard output.
    xServer_.setStandardErrorFile(QProcess::nullDevice());
    xServer_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    // The number arrives once the server has its display, so waiting for output also waits until
    // clients can connect.
    if (!xServer_.waitForStarted() || !xServer_.waitForReadyRead(20000)) {
        qWarning() << "Xvfb did not start";
        return false;
    }
    // A line "99" becomes the display name ":99".
    display_ = u':' + QString::fromUtf8(xServer_.readLine()).trimmed();
    return true;
}

// sway, headless. wlroots compositors refuse to run as root (they could not give up root's
// rights), so as root, as CI runs, the compositor runs as the unprivileged user nobody, in a
// runtime folder handed to it; root reaches its socket all the same.
bool ScreenReaderDesktop::startWayland()
{
    if (WaylandKeyboard.isEmpty()) {
        qWarning() << "built without libwayland-dev: no keyboard for the Wayland desktop";
        return false;
    }
    const QDir runtime(runtime_.path());
    QFile settings(runtime.filePath("sway.conf"));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(CompositorSettings) < 0)
        return false;
    // Closing flushes the settings to disk before the compositor reads them.
    settings.close();
    QStringList command{"sway", "-c", settings.fileName()};
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        const QByteArray folder = QFile::encodeName(runtime.path());
        // Both the folder and the settings file change owner: the compositor creates its socket in
        // the one and reads the other as nobody.
        if (!nobody || chown(folder.constData(), nobody->pw_uid, nobody->pw_gid) != 0 ||
            chown(QFile::encodeName(settings.fileName()).constData(), nobody->pw_uid,
                  nobody->pw_gid) != 0) {
            qWarning() << "cannot hand" << runtime.path() << "to the user nobody";
            return false;
        }
        // setpriv changes the user and then becomes sway in the same process, so compositor_ still
        // refers to the compositor itself when it is ended.
        command = QStringList{"setpriv", "--reuid=" + QString::number(nobody->pw_uid),
                              "--regid=" + QString::number(nobody->pw_gid), "--clear-groups"} +
                  command;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    // No screen, input device or graphics card is needed: outputs are headless, missing input
    // devices are accepted, and pixman draws in software.
    environment.insert("WLR_BACKENDS", "headless");
    environment.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    environment.insert("WLR_RENDERER", "pixman");
    // The displays of the session the tests run in are taken out, so the compositor is not pointed
    // at them.
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("DISPLAY");
    compositor_.setProcessEnvironment(environment);
    compositor_.setStandardOutputFile(QProcess::nullDevice());
    compositor_.setStandardErrorFile(runtime.filePath("sway.log"));
    // start takes the arguments by reference, so it sees the list without its first entry
    // whichever argument is evaluated first.
    compositor_.start(command.takeFirst(), command);
    // A running process is not enough: clients can connect only once the socket exists, so that is
    // waited for too.
    if (!compositor_.waitForStarted() ||
        !QTest::qWaitFor([&] { return !socketIn(runtime).isEmpty(); }, 20000)) {
        QFile log(runtime.filePath("sway.log"));
        log.open(QIODevice::ReadOnly);
        qWarning().noquote() << "sway did not start (the user nobody must reach" << runtime.path()
                             << "):" << log.readAll().right(2000);
        return false;
    }
    // Must be set before clientEnvironment is called below, which passes it to the keyboard. Being
    // a full path, it works for programs whose XDG_RUNTIME_DIR is another folder.
    waylandDisplay_ = socketIn(runtime);

    keyboard_.setProcessEnvironment(clientEnvironment());
    keyboard_.setReadChannel(QProcess::StandardOutput);
    keyboard_.start(WaylandKeyboard, {});
    // The "ready" line is consumed here, so the next line typeWith reads is the answer to its own
    // request.
    if (!keyboard_.waitForStarted() ||
        !QTest::qWaitFor([&] { return keyboard_.canReadLine(); }, 10000) ||
        keyboard_.readLine().trimmed() != "ready") {
        qWarning().noquote() << "no keyboard on the compositor:"
                             << keyboard_.readAllStandardError();
        return false;
    }
    return true;
}

QStringList ScreenReaderDesktop::programEnvironment() const
{
    // Entries without "=" remove the variable from the program's environment.
    QStringList environment{"DBUS_SESSION_BUS_ADDRESS=" + bus_.address(),
                            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                            // Qt's bridge finds the accessibility bus through the session bus;
                            // given this it connects but never switches on.
                            "AT_SPI_BUS_ADDRESS"};
    // DISPLAY is removed so that a program cannot reach the X server kept for the clients. The
    // runtime folder is the programs' own, since the compositor's may belong to nobody.
    if (windowSystem_ == WindowSystem::Wayland)
        return environment + QStringList{"QT_QPA_PLATFORM=wayland",
                                         "WAYLAND_DISPLAY=" + waylandDisplay_,
                                         "XDG_RUNTIME_DIR=" + programRuntime_.path(), "DISPLAY"};
    return environment + QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display_};
}

QProcessEnvironment ScreenReaderDesktop::clientEnvironment() const
{
    // Starts from the test's own environment, so whatever could lead a client to another desktop
    // or bus has to be replaced or removed here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display_);
    if (windowSystem_ == WindowSystem::Wayland)
        environment.insert("WAYLAND_DISPLAY", waylandDisplay_);
    else
        environment.remove("WAYLAND_DISPLAY");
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
    // The call blocks until the client ends. One still running after two minutes is killed when
    // the QProcess is destroyed.
    if (!client.waitForFinished(120000) || client.exitCode() != 0) {
        qWarning().noquote() << "the AT-SPI client failed:" << client.readAllStandardError();
        return {};
    }
    // Output that is not a JSON object also gives an empty object, the same as a failed client.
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
    if (windowSystem_ == WindowSystem::Wayland) {
        // One request is one line, such as "type Down KP_Add", and gets one line back.
        keyboard_.write((command + u' ' + keys.join(u' ') + u'\n').toUtf8());
        const bool answered = QTest::qWaitFor([&] { return keyboard_.canReadLine(); }, 60000);
        // No answer in time leaves this empty, which counts as a failure like any answer other
        // than "ok".
        const QByteArray answer = answered ? keyboard_.readLine().trimmed() : QByteArray();
        if (answer != "ok")
            qWarning().noquote() << "keys not typed:" << answer << keyboard_.readAllStandardError();
        return answer == "ok";
    }
    // On X each call starts a client of its own, and its exit code tells whether the keys were
    // typed.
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
    // Held by pointer because a QProcess can be neither copied nor moved.
    auto listening = std::make_unique<Listening>();
    listening->process.setProcessEnvironment(clientEnvironment());
    // On Wayland the keys are typed here, on the keyboard this desktop keeps; the client types
    // on X only.
    const bool onX = windowSystem_ == WindowSystem::X11;
    listening->process.start(Python,
                             QStringList{Client, application, "listen", QString::number(seconds)} +
                                 (onX ? keys : QStringList()));
    // Once it says so, it listens: what happens from then on is heard.
    if (!listening->process.waitForStarted() ||
        !QTest::qWaitFor([&] { return listening->process.canReadLine(); }, 30000) ||
        listening->process.readLine().trimmed() != "ready") {
        qWarning().noquote() << "the AT-SPI client did not start listening:"
                             << listening->process.readAllStandardError();
        return nullptr;
    }
    // Typed only after the client listens, so that the events the keys cause are heard. When
    // typing fails, listening is destroyed and the client is killed with it.
    if (!onX && !keys.isEmpty() && !type(keys))
        return nullptr;
    return listening;
}

std::optional<QList<QJsonObject>> ScreenReaderDesktop::Listening::events()
{
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning().noquote() << "the AT-SPI client failed:" << process.readAllStandardError();
        return std::nullopt;
    }
    QList<QJsonObject> heard;
    // Output ending in a line break splits into one piece more than it has events; that empty
    // piece is skipped.
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.trimmed().isEmpty())
            heard << QJsonDocument::fromJson(line).object();
    }
    return heard;
}
