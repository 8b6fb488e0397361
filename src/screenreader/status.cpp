#include "screenreader/status.h"

#include "logging/categories.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace screenreader {

namespace {

Q_LOGGING_CATEGORY(lcScreenReader, logging::app::screenReader, QtInfoMsg)

// The accessibility bus launcher answers at once when it runs; a bus that does not answer
// soon must not keep a box from opening.
constexpr int ReplyTimeoutMilliseconds = 500;

} // namespace

bool screenReaderRunning()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcScreenReader) << "no session bus:" << bus.lastError().message();
        return false;
    }
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    question << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled");
    // Asking must not start the accessibility bus where the desktop has not.
    question.setAutoStartService(false);
    const QDBusMessage reply = bus.call(question, QDBus::Block, ReplyTimeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcScreenReader) << "no accessibility status:" << reply.errorMessage();
        return false;
    }
    const bool running = reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    qCDebug(lcScreenReader) << "screen reader running:" << running;
    return running;
}

} // namespace screenreader
