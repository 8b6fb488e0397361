#include "serviceclient.h"

#include "logging.h"
#include "messages/messages.h"

#include <algorithm>

namespace engines::speechd {

ServiceClient::ServiceClient(ServiceSettings settings, std::shared_ptr<ConnectionStart> early)
    : settings_(std::move(settings))
    , early_(std::move(early))
{
}

ServiceClient::~ServiceClient() = default;

void ServiceClient::connectService()
{
    connected(0);
}

// A connection whose news is told here, numbered so that a lost connection's late news is
// told apart: the one started early, the first time, else a new one.
std::unique_ptr<ServiceConnection> ServiceClient::newConnection(quint64 number)
{
    auto tellNotification = [this, number](MessageId message, Notification notification) {
        QMetaObject::invokeMethod(
            this, [=, this] { onNotification(number, message, notification); },
            Qt::QueuedConnection);
    };
    auto tellHangup = [this, number] {
        QMetaObject::invokeMethod(
            this, [this, number] { onHangup(number); }, Qt::QueuedConnection);
    };
    if (const std::shared_ptr<ConnectionStart> early = std::exchange(early_, nullptr))
        return early->take(std::move(tellNotification), std::move(tellHangup));
    return std::make_unique<ServiceConnection>(settings_, std::move(tellNotification),
                                               std::move(tellHangup));
}

// Connects unless connected; false, with the failure told, when the service cannot be had.
bool ServiceClient::connected(UtteranceId sayingNow)
{
    if (connection_)
        return true;
    const quint64 number = ++connectionNumber_;
    try {
        connection_ = newConnection(number);
    } catch (const ServiceError& error) {
        qCDebug(lcSpeechd) << error.what();
        emit failed(sayingNow, QString::fromUtf8(error.what()));
        return false;
    }
    rate_.reset();
    saying_.clear();
    return true;
}

void ServiceClient::say(UtteranceId id, const QString& text, int rate)
{
    // A say() queued before dropBefore() still arrives here: with firstKept_ at 8, utterance 7 is
    // dropped without a signal.
    if (id < firstKept_)
        return;
    if (text.isEmpty()) {
        // Nothing to hear; the service is never sent an empty text (see ServiceConnection).
        emit began(id);
        emit ended(id);
        return;
    }
    if (!connected(id))
        return;
    try {
        // An empty rate_ differs from every number, so a new connection's first text sets its
        // rate.
        if (rate_ != rate) {
            connection_->setRate(rate);
            rate_ = rate;
        }
        const MessageId message = connection_->say(text);
        saying_[message] = id;
        qCDebug(lcSpeechd) << "said" << id << "as message" << message << "at rate" << rate;
    } catch (const ServiceError& error) {
        lose(id, QString::fromUtf8(error.what()));
    }
}

void ServiceClient::cancel()
{
    // Entries stay in saying_ until the service's own news of the cancelled texts removes them.
    if (!connection_ || saying_.empty())
        return;
    try {
        connection_->cancel();
    } catch (const ServiceError& error) {
        lose(0, QString::fromUtf8(error.what()));
    }
}

// Runs here, in the order libspeechd told it, after the say() that returned the message's
// number: the number is known by then.
void ServiceClient::onNotification(quint64 connection, MessageId message, Notification notification)
{
    if (connection != connectionNumber_)
        return;
    const auto found = saying_.find(message);
    if (found == saying_.end())
        return;
    const UtteranceId id = found->second;
    switch (notification) {
    case Notification::began:
        emit began(id);
        return;
    case Notification::ended:
        saying_.erase(found);
        emit ended(id);
        return;
    case Notification::cancelled:
        saying_.erase(found);
        emit cancelled(id);
        return;
    }
}

void ServiceClient::onHangup(quint64 connection)
{
    if (connection == connectionNumber_ && connection_)
        lose(0, messages::shown(messages::Id::ServiceLost));
}

void ServiceClient::lose(UtteranceId sayingNow, const QString& description)
{
    // The map has no order, so every entry is compared: with 4 and 5 being said, a failed say() of
    // 6 reports 6, and a hang-up, passing 0, reports 5.
    UtteranceId newest = sayingNow;
    for (const auto& [message, id] : saying_)
        newest = std::max(newest, id);
    saying_.clear();
    connection_.reset();
    qCDebug(lcSpeechd).noquote() << description << "; lost up to" << newest;
    emit failed(newest, description);
}

} // namespace engines::speechd
