/*
 * Carries signals out of the handler and into Qt's event loop. The handler writes the signal's
 * number as one byte to a pipe whose ends are shared file-wide, and a notifier on the read end
 * emits received() for each byte read. Construction records the former handling before replacing
 * it; destruction restores it.
 */
#include "signalwatch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace terminal {

namespace {

// The pipe's ends: the handler writes the signal's number, the event loop reads it.
int pipeRead = -1;
int pipeWrite = -1;

void writeToPipe(int signalNumber)
{
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds enough to wake the event loop.
    [[maybe_unused]] const ssize_t written = ::write(pipeWrite, &number, 1);
    errno = savedErrno;
}

std::runtime_error systemError(const char* what)
{
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

SignalWatch::SignalWatch(const QList<int>& signalNumbers, QObject* parent)
    : QObject(parent)
{
    Q_ASSERT(pipeRead < 0);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw systemError("cannot make a pipe for signals");
    pipeRead = ends[0];
    pipeWrite = ends[1];
    notifier_ = new QSocketNotifier(pipeRead, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalWatch::readPipe);
    for (const int signalNumber : signalNumbers) {
        Former former{signalNumber, {}};
        if (sigaction(signalNumber, nullptr, &former.action) != 0)
            throw systemError("cannot read a signal's handling");
        // An ignored signal is not recorded either, so the destructor leaves it alone.
        if (former.action.sa_handler == SIG_IGN)
            continue;
        former_.append(former);
        watch(signalNumber);
    }
}

SignalWatch::~SignalWatch()
{
    // Handlers go back first, so that a signal arriving later does not write to a closed pipe.
    for (const Former& former : std::as_const(former_))
        sigaction(former.signalNumber, &former.action, nullptr);
    // Deleted before the pipe closes; as a child object it would outlive the descriptor it
    // watches.
    delete notifier_;
    ::close(pipeRead);
    ::close(pipeWrite);
    pipeRead = pipeWrite = -1;
}

void SignalWatch::watch(int signalNumber)
{
    struct sigaction action {};
    action.sa_handler = writeToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(signalNumber, &action, nullptr) != 0)
        throw systemError("cannot watch a signal");
}

void SignalWatch::actAsDefault(int signalNumber)
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    // Without this, raise would only run writeToPipe again.
    sigaction(signalNumber, &byDefault, nullptr);
    ::raise(signalNumber);
    watch(signalNumber);
}

void SignalWatch::readPipe()
{
    unsigned char numbers[64];
    ssize_t got;
    // The read end does not block: once the pipe is empty, read returns -1 and the loop ends.
    while ((got = ::read(pipeRead, numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < got; ++i)
            emit received(numbers[i]);
    }
}

} // namespace terminal
