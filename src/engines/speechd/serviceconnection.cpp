#include "serviceconnection.h"

#include "logging.h"
#include "messages/messages.h"
#include "posix/interrupted.h"

#include <libspeechd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace engines::speechd {

struct ServiceConnection::Library {
    SPDConnection* connection = nullptr;
};

namespace {

// libspeechd's callbacks carry no pointer of ours, only the client's number: connections are
// found by it. The lock also keeps a connection from going while its callback runs.
std::mutex registryLock;
std::unordered_map<size_t, ServiceConnection*> connectionsByClient;

// speech-dispatcher sends the notifications of a client that closed to whichever connection
// gets its socket next (seen with 0.11.4): news of a client not in the registry is dropped.
void dispatch(size_t client, const std::function<void(ServiceConnection&)>& deliver)
{
    const std::lock_guard lock(registryLock);
    const auto found = connectionsByClient.find(client);
    if (found != connectionsByClient.end())
        deliver(*found->second);
}

// libspeechd reads the service's news on a thread of its own, which ends when it reads the
// end of the connection, after telling all the news before it. A value kept for that thread
// (the client it told news of, plus one) makes its end known there, in order.
pthread_key_t eventsThreadKey(void (*threadEnded)(void*))
{
    static const pthread_key_t key = [threadEnded] {
        pthread_key_t made;
        if (pthread_key_create(&made, threadEnded) != 0)
            throw ServiceError(messages::shown(messages::Id::ServiceFailure)
                                   .arg(QStringLiteral("cannot follow libspeechd's thread"))
                                   .toStdString());
        return made;
    }();
    return key;
}

ServiceError unavailable(const QString& reason)
{
    return ServiceError(
        messages::shown(messages::Id::ServiceUnavailable).arg(reason.trimmed()).toStdString());
}

// Owns an address built from "unix_socket:PATH" or "inet_socket:HOST[:PORT]".
class Address {
public:
    explicit Address(const QString& text)
    {
        const QString method = text.section(u':', 0, 0);
        const QString rest = text.section(u':', 1);
        if (method == QLatin1String("unix_socket") && !rest.isEmpty()) {
            path_ = rest.toLocal8Bit();
            address_.method = SPD_METHOD_UNIX_SOCKET;
            address_.unix_socket_name = path_.data();
        } else if (method == QLatin1String("inet_socket") && !rest.isEmpty()) {
            host_ = rest.section(u':', 0, 0).toLocal8Bit();
            address_.method = SPD_METHOD_INET_SOCKET;
            address_.inet_socket_host = host_.data();
            bool isNumber = false;
            const int port = rest.section(u':', 1).toInt(&isNumber);
            address_.inet_socket_port = isNumber ? port : SPEECHD_DEFAULT_PORT;
        } else {
            throw ServiceError(
                messages::shown(messages::Id::InvalidServiceAddress).arg(text).toStdString());
        }
    }
    const SPDConnectionAddress* get() const { return &address_; }

    // Throws ServiceError when nothing listens on a local socket. libspeechd 0.11 would find
    // that out too, but leaks the text of its error each time (spd_open2).
    void checkTakesClients() const
    {
        if (address_.method != SPD_METHOD_UNIX_SOCKET)
            return;
        sockaddr_un socketAddress{};
        socketAddress.sun_family = AF_UNIX;
        if (size_t(path_.size()) >= sizeof socketAddress.sun_path)
            throw unavailable(
                QStringLiteral("%1: caminho longo demais").arg(QString::fromLocal8Bit(path_)));
        std::copy(path_.begin(), path_.end(), socketAddress.sun_path);
        posix::FileDescriptor client(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // Not retried on EINTR: a connect interrupted goes on by itself (connect(2)).
        const bool takesClients =
            client && ::connect(client.get(), reinterpret_cast<const sockaddr*>(&socketAddress),
                                sizeof socketAddress) == 0;
        const int error = errno;
        client.close();
        if (!takesClients)
            throw unavailable(QStringLiteral("%1: %2").arg(
                QString::fromLocal8Bit(path_), QString::fromLocal8Bit(std::strerror(error))));
    }

private:
    QByteArray path_;
    QByteArray host_;
    SPDConnectionAddress address_{};
};

} // namespace

void blockBrokenPipeSignal()
{
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    if (const int error = pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr))
        qCWarning(lcSpeechd) << "cannot block SIGPIPE:" << strerror(error);
}

ServiceConnection::ServiceConnection(const ServiceSettings& settings,
                                     NotificationHandler onNotification, HangupHandler onHangup)
    : library_(std::make_unique<Library>())
    , onNotification_(std::move(onNotification))
    , onHangup_(std::move(onHangup))
{
    std::optional<Address> address;
    if (!settings.address.isEmpty())
        address.emplace(settings.address);
    if (address && !settings.autospawn)
        address->checkTakesClients();
    char* error = nullptr;
    SPDConnection*& connection = library_->connection;
    connection = spd_open2("lorvik", "main", nullptr, SPD_MODE_THREADED,
                           address ? address->get() : nullptr, settings.autospawn, &error);
    if (!connection) {
        const QString reason = QString::fromLocal8Bit(error ? error : "");
        std::free(error);
        throw unavailable(reason);
    }
    clientId_ = size_t(spd_get_client_id(connection));
    eventsThreadKey(eventsThreadEnded); // made before any thread may need it
    {
        const std::lock_guard lock(registryLock);
        connectionsByClient[clientId_] = this;
    }
    // The callbacks are in place before the service is asked for the notifications.
    const auto callback = [](size_t message, size_t client, SPDNotificationType type) {
        onEvent(message, client, int(type));
    };
    connection->callback_begin = callback;
    connection->callback_end = callback;
    connection->callback_cancel = callback;
    // Text mode is the service's default, but a text with markup must never act as markup.
    if (spd_set_notification_on(connection, SPDNotification(SPD_BEGIN | SPD_END | SPD_CANCEL)) ||
        spd_set_data_mode(connection, SPD_DATA_TEXT)) {
        closeConnection();
        throw ServiceError(lostServiceText());
    }
    if (!settings.voice.isEmpty())
        setVoice(settings.voice);

    // libspeechd closes its socket when it reads the end of it, and a poll() on a descriptor
    // closed meanwhile never wakes: the watch keeps a descriptor of its own.
    watchedSocket_.reset(fcntl(connection->socket, F_DUPFD_CLOEXEC, 0));
    wakeWatch_.reset(eventfd(0, EFD_CLOEXEC));
    if (!watchedSocket_ || !wakeWatch_) {
        const int failure = errno; // before closing, whose writes may set it
        watchedSocket_.close();
        wakeWatch_.close();
        closeConnection();
        throw ServiceError(messages::shown(messages::Id::ServiceFailure)
                               .arg(QString::fromLocal8Bit(std::strerror(failure)))
                               .toStdString());
    }
    watch_ = std::thread([this] { watchForHangup(); });
    qCDebug(lcSpeechd) << "connected as client" << clientId_;
}

ServiceConnection::~ServiceConnection()
{
    if (watch_.joinable()) {
        const quint64 one = 1;
        if (posix::retryOnInterrupt([&] { return write(wakeWatch_.get(), &one, sizeof one); }) < 0)
            qCWarning(lcSpeechd) << "cannot end the watch on the service";
        watch_.join();
    }
    // Before the connection closes: the watch's copy of its socket would keep it open.
    wakeWatch_.close();
    watchedSocket_.close();
    closeConnection();
}

void ServiceConnection::closeConnection()
{
    {
        const std::lock_guard lock(registryLock);
        connectionsByClient.erase(clientId_);
    }
    spd_cancel(library_->connection); // fails harmlessly on a lost connection
    spd_close(library_->connection);  // ends libspeechd's thread
    library_->connection = nullptr;
}

void ServiceConnection::onEvent(size_t message, size_t client, int type)
{
    Notification notification;
    switch (type) {
    case SPD_EVENT_BEGIN:
        notification = Notification::began;
        break;
    case SPD_EVENT_END:
        notification = Notification::ended;
        break;
    case SPD_EVENT_CANCEL:
        notification = Notification::cancelled;
        break;
    default:
        return;
    }
    dispatch(client, [message, notification](ServiceConnection& connection) {
        connection.tellEndFromEventsThread();
        connection.onNotification_(MessageId(message), notification);
    });
}

// On libspeechd's thread, which tells this connection's news from now on: its end, once it
// has told them all, is the service's.
void ServiceConnection::tellEndFromEventsThread()
{
    pthread_setspecific(eventsThreadKey(eventsThreadEnded), reinterpret_cast<void*>(clientId_ + 1));
    eventsThreadTellsEnd_ = true;
}

void ServiceConnection::eventsThreadEnded(void* value)
{
    // A connection closed by the program has left the registry: its thread's end is no news.
    dispatch(reinterpret_cast<size_t>(value) - 1, [](ServiceConnection& connection) {
        qCDebug(lcSpeechd) << "the service hung up, after its last news";
        connection.tellHangup();
    });
}

void ServiceConnection::tellHangup()
{
    if (!hangupTold_.exchange(true))
        onHangup_();
}

// libspeechd tells nobody when the service goes: its end is seen here as the socket's peer
// hanging up.
void ServiceConnection::watchForHangup()
{
    pollfd watched[] = {{watchedSocket_.get(), POLLRDHUP, 0}, {wakeWatch_.get(), POLLIN, 0}};
    for (;;) {
        if (posix::retryOnInterrupt([&] { return poll(watched, 2, -1); }) < 0) {
            qCWarning(lcSpeechd) << "cannot watch the service:" << strerror(errno);
            return;
        }
        if (watched[1].revents)
            return;
        if (watched[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
            // News the service sent before it went may not have been told yet (an END): where
            // libspeechd's thread tells news, its end tells the hang-up after them.
            if (!eventsThreadTellsEnd_) {
                qCDebug(lcSpeechd) << "the service hung up";
                tellHangup();
            }
            return;
        }
    }
}

MessageId ServiceConnection::say(const QString& text)
{
    // An empty text leaves the connection waiting for data that never comes (0.11.4).
    Q_ASSERT(!text.isEmpty());
    const int message = spd_say(library_->connection, SPD_TEXT, text.toUtf8().constData());
    if (message < 0)
        throw ServiceError(lostServiceText());
    return MessageId(message);
}

void ServiceConnection::cancel()
{
    if (spd_cancel(library_->connection))
        throw ServiceError(lostServiceText());
}

void ServiceConnection::setRate(int rate)
{
    if (spd_set_voice_rate(library_->connection, rate))
        throw ServiceError(lostServiceText());
}

// The service takes any name without a word; an unknown one leaves its own choice in place.
void ServiceConnection::setVoice(const QString& voice)
{
    const QByteArray name = (isLanguageTag(voice) ? canonicalLanguageTag(voice) : voice).toUtf8();
    const int result = isLanguageTag(voice)
                           ? spd_set_language(library_->connection, name.constData())
                           : spd_set_synthesis_voice(library_->connection, name.constData());
    if (result)
        qCWarning(lcSpeechd) << "the service refused the voice" << voice;
}

} // namespace engines::speechd
