/*
 * Reads the terminal when Qt's event loop reports it readable and emits the keys the decoder
 * completes. While the decoder waits for more, a one-shot timer runs: new bytes cancel it, and its
 * timeout has the held bytes decoded as they are. End of input or a read error stops both.
 */
#include "keysource.h"

#include "logging.h"
#include "posix/interrupted.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace terminal {

KeySource::KeySource(int fd, const QByteArray& term, KeyDecoder::Characters characters,
                     QObject* parent)
    : QObject(parent)
    , fd_(fd)
    , decoder_(term, characters)
    , readable_(fd, QSocketNotifier::Read)
{
    escWait_.setSingleShot(true);
    connect(&readable_, &QSocketNotifier::activated, this, &KeySource::readAvailable);
    connect(&escWait_, &QTimer::timeout, this, &KeySource::takeWaiting);
}

void KeySource::readAvailable()
{
    char buffer[256];
    const ssize_t got = posix::retryOnInterrupt([&] { return ::read(fd_, buffer, sizeof buffer); });
    if (got < 0 && errno == EAGAIN)
        return;
    if (got <= 0) {
        if (got < 0)
            qCWarning(lcTerminal) << "the terminal cannot be read:" << std::strerror(errno);
        // At end of file the descriptor stays readable, so a notifier left on would emit ended()
        // again and again.
        readable_.setEnabled(false);
        escWait_.stop();
        emit ended();
        return;
    }
    escWait_.stop();
    emitTyped(decoder_.decode(QByteArray(buffer, got)));
    if (decoder_.waiting())
        escWait_.start(decoder_.waitMilliseconds());
}

void KeySource::takeWaiting()
{
    emitTyped(decoder_.decodeWaiting());
}

void KeySource::emitTyped(const TerminalKeys& keys)
{
    // A read may complete no key: a lone Esc is held back until the timeout.
    if (!keys.isEmpty())
        emit typed(keys);
}

} // namespace terminal
