#include "connectionstart.h"

namespace engines::speechd {

ConnectionStart::ConnectionStart(ServiceSettings settings)
    : settings_(std::move(settings))
{
    connection_ = std::async(std::launch::async, [settings = settings_, relay = relay_] {
        // libspeechd's own thread, started by this one, inherits the mask.
        blockBrokenPipeSignal();
        return std::make_unique<ServiceConnection>(
            settings,
            [relay](MessageId message, Notification notification) {
                const std::lock_guard lock(relay->lock);
                if (relay->onNotification)
                    relay->onNotification(message, notification);
            },
            [relay] {
                const std::lock_guard lock(relay->lock);
                if (relay->onHangup)
                    relay->onHangup();
                else
                    relay->hungUp = true;
            });
    });
}

// A connection never taken is closed once it is made: the service is not left waiting.
ConnectionStart::~ConnectionStart() = default;

std::unique_ptr<ServiceConnection>
ConnectionStart::take(ServiceConnection::NotificationHandler onNotification,
                      ServiceConnection::HangupHandler onHangup)
{
    if (connection_.valid()) {
        std::unique_ptr<ServiceConnection> connection = connection_.get();
        const std::lock_guard lock(relay_->lock);
        if (!relay_->hungUp) {
            relay_->onNotification = std::move(onNotification);
            relay_->onHangup = std::move(onHangup);
            return connection;
        }
        // The service went away since: the connection is made again, as if it were the first.
    }
    return std::make_unique<ServiceConnection>(settings_, std::move(onNotification),
                                               std::move(onHangup));
}

} // namespace engines::speechd
