#pragma once

#include "serviceconnection.h"
#include "servicesettings.h"

#include <future>
#include <memory>
#include <mutex>

namespace engines::speechd {

// The first connection to the speech service, made on a thread of its own from the program's
// start, while Qt and the window start: connecting takes about as long as they do. The client
// made with the window takes it, with its news from then on.
class ConnectionStart {
public:
    explicit ConnectionStart(ServiceSettings settings);
    ~ConnectionStart();
    ConnectionStart(const ConnectionStart&) = delete;
    ConnectionStart& operator=(const ConnectionStart&) = delete;

    const ServiceSettings& settings() const { return settings_; }

    // The connection started here, once it is made, telling the handlers its news from now
    // on; a new one if the service went away meanwhile, and at any later call. Throws
    // ServiceError as a connection made now would.
    std::unique_ptr<ServiceConnection> take(ServiceConnection::NotificationHandler onNotification,
                                            ServiceConnection::HangupHandler onHangup);

private:
    // Where the connection's news goes: nowhere until it is taken, since nothing was said on
    // it but its end.
    struct Relay {
        std::mutex lock;
        ServiceConnection::NotificationHandler onNotification;
        ServiceConnection::HangupHandler onHangup;
        bool hungUp = false;
    };

    const ServiceSettings settings_;
    std::shared_ptr<Relay> relay_ = std::make_shared<Relay>();
    std::future<std::unique_ptr<ServiceConnection>> connection_;
};

} // namespace engines::speechd
