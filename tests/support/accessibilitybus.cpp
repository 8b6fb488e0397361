/*
 * Runs a private D-Bus daemon, points the accessibility launcher at it, and opens a named
 * connection of the test's own to the same bus. start() has to succeed first, since it makes the
 * connection that setScreenReaderEnabled() later finds by name. The destructor undoes this in
 * reverse, the daemon last.
 */
#include "accessibilitybus.h"

#include "processend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

namespace {

const QString ConnectionName = QStringLiteral("lorvik-test-accessibility");

} // namespace

AccessibilityBus::AccessibilityBus() = default;

AccessibilityBus::~AccessibilityBus()
{
    QDBusConnection::disconnectFromBus(ConnectionName);
    testsupport::endProcess(launcher_);
    testsupport::endProcess(sessionBus_);
}

bool AccessibilityBus::start(const QString& display)
{
    // The address is read from standard output, so the daemon's error messages must not be mixed
    // into it.
    sessionBus_.setProcessChannelMode(QProcess::SeparateChannels);
    // --nofork keeps the daemon as this QProcess's own child, so that the destructor can end it.
    sessionBus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!sessionBus_.waitForStarted() || !sessionBus_.waitForReadyRead(10000))
        return false;
    address_ = QString::fromUtf8(sessionBus_.readLine()).trimmed();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    environment.insert("GSETTINGS_BACKEND", "memory");
    if (!display.isEmpty())
        environment.insert("DISPLAY", display);
    launcher_.setProcessEnvironment(environment);
    launcher_.setStandardOutputFile(QProcess::nullDevice());
    launcher_.setStandardErrorFile(QProcess::nullDevice());
    launcher_.start("/usr/libexec/at-spi-bus-launcher", {"--launch-immediately"});
    if (!launcher_.waitForStarted())
        return false;

    const QDBusConnection bus = QDBusConnection::connectToBus(address_, ConnectionName);
    // A started launcher may not have claimed its name yet, so this polls the bus for up to 10
    // seconds. The connection is checked first because interface() is null without one.
    return bus.isConnected() && QTest::qWaitFor(
                                    [&] {
                                        return bus.interface()
                                            ->isServiceRegistered(QStringLiteral("org.a11y.Bus"))
                                            .value();
                                    },
                                    10000);
}

bool AccessibilityBus::setScreenReaderEnabled(bool enabled)
{
    QDBusMessage set = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Set takes a D-Bus variant, so the bool is wrapped; a plain bool would go out with the wrong
    // type.
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled")
        << QVariant::fromValue(QDBusVariant(enabled));
    return QDBusConnection(ConnectionName).call(set).type() == QDBusMessage::ReplyMessage;
}
