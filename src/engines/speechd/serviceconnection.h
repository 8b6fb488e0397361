#pragma once

#include "posix/filedescriptor.h"
#include "servicesettings.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace engines::speechd {

// The service's number for a text it took.
using MessageId = quint64;

enum class Notification { began, ended, cancelled };

// One connection to the speech service through libspeechd, in its threaded mode: what it
// says is said at priority "text", as plain text, and the service tells when each text began,
// ended or was cancelled. It also tells when the service went away, which libspeechd itself
// does not: its own thread's end tells it, after the news the service sent before it went,
// and where that thread has told nothing yet, a thread of this connection's own that watches
// the socket for the service's end.
//
// Calls block until the service answers. The two handlers run on those other threads: hand
// their news on with queued calls.
class ServiceConnection {
public:
    using NotificationHandler = std::function<void(MessageId, Notification)>;
    using HangupHandler = std::function<void()>;

    // Connects, starting the service when allowed and needed (that can take seconds), and
    // sets the voice. Throws ServiceError when the service cannot be reached.
    ServiceConnection(const ServiceSettings& settings, NotificationHandler onNotification,
                      HangupHandler onHangup);
    // Cancels what this connection said, which the service would otherwise go on saying.
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    // Each throws ServiceError when the connection is lost.
    MessageId say(const QString& text); // text must not be empty
    void cancel();                      // this connection's texts only, never other programs'
    void setRate(int rate);             // -100 to 100

private:
    static void onEvent(size_t message, size_t client, int type);
    static void eventsThreadEnded(void* value);
    void tellEndFromEventsThread();
    void tellHangup();
    void closeConnection();
    void watchForHangup();
    void setVoice(const QString& voice);

    struct Library; // libspeechd's connection, whose type its header alone can name
    std::unique_ptr<Library> library_;
    size_t clientId_ = 0;
    NotificationHandler onNotification_;
    HangupHandler onHangup_;
    std::atomic<bool> eventsThreadTellsEnd_ = false;
    std::atomic<bool> hangupTold_ = false;
    posix::FileDescriptor watchedSocket_; // the connection's socket, as the watch sees it
    posix::FileDescriptor wakeWatch_;     // an eventfd that ends the watch
    std::thread watch_;
};

// libspeechd writes to the service's socket without MSG_NOSIGNAL: a write after the service
// went away would raise SIGPIPE, which ends the program. Each thread that makes or uses a
// connection blocks it first (the threads libspeechd starts inherit the mask), so that such a
// write fails as a lost connection.
void blockBrokenPipeSignal();

} // namespace engines::speechd
