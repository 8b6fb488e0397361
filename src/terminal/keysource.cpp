#include "keysource.h"

#include "logging.h"

#include <QPointer>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace terminal {

KeySource::KeySource(int fd, const QByteArray& term, QObject* parent)
    : QObject(parent)
    , fd_(fd)
    , decoder_(term)
    , readable_(fd, QSocketNotifier::Read)
{
    escWait_.setSingleShot(true);
    connect(&readable_, &QSocketNotifier::activated, this, &KeySource::readAvailable);
    connect(&escWait_, &QTimer::timeout, this, &KeySource::takeWaiting);
}

void KeySource::readAvailable()
{
    char buffer[256];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        if (got < 0)
            qCWarning(lcTerminal) << "the terminal cannot be read:" << std::strerror(errno);
        readable_.setEnabled(false);
        escWait_.stop();
        emit ended();
        return;
    }
    escWait_.stop();
    emitEach(decoder_.decode(QByteArray(buffer, got)));
    if (decoder_.waiting())
        escWait_.start(decoder_.waitMilliseconds());
}

void KeySource::takeWaiting()
{
    emitEach(decoder_.decodeWaiting());
}

void KeySource::emitEach(const QString& characters)
{
    // A handler may end the program's reading; the keys after it then go nowhere.
    const QPointer<KeySource> self(this);
    for (const QChar character : characters) {
        emit typed(character);
        if (!self)
            return;
    }
}

} // namespace terminal
