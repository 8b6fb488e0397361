/*
 * Carries signals from a handler to the event loop through a pipe. The handler writes one byte per
 * signal, the notifier sees the read end become readable, and readPipe() emits received() for each
 * byte. The handler reaches the pipe through handlerPipe, the one thing it shares with the object,
 * so it must hold the write end before a handler is installed and until the former handling is
 * back.
 */
#include "signalwatch.h"

#include "posix/interrupted.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace signalwatch {

namespace {

// The pipe's end the handler writes to, -1 while no watch exists.
volatile sig_atomic_t handlerPipe = -1;

void writeToPipe(int signalNumber)
{
    // The handler can run between a failed call and the interrupted code's look at errno, so errno
    // is put back before returning.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds enough to wake the event loop.
    [[maybe_unused]] const ssize_t written =
        posix::retryOnInterrupt([&] { return ::write(handlerPipe, &number, 1); });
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
    Q_ASSERT(handlerPipe < 0);
    int ends[2];
    // Non-blocking at both ends: the handler must not hang on a full pipe, nor readPipe() on an
    // empty one.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw systemError("cannot make a pipe for signals");
    pipeRead_.reset(ends[0]);
    pipeWrite_.reset(ends[1]);
    handlerPipe = pipeWrite_.get();
    notifier_ = new QSocketNotifier(pipeRead_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalWatch::readPipe);
    try {
        for (const int signalNumber : signalNumbers) {
            Former former{signalNumber, {}};
            if (sigaction(signalNumber, nullptr, &former.action) != 0)
                throw systemError("cannot read a signal's handling");
            // Skipped before it is recorded, so it is neither watched nor touched when handling is
            // restored.
            if (former.action.sa_handler == SIG_IGN)
                continue;
            // Recorded before watch(), which may throw: the catch below then restores this signal
            // too.
            former_.append(former);
            watch(signalNumber);
        }
    } catch (...) {
        // No handler may go on writing to the pipe this closes.
        restoreFormerHandling();
        throw;
    }
}

SignalWatch::~SignalWatch()
{
    // Handlers go first, while the pipe is still open.
    restoreFormerHandling();
    // The notifier uses pipeRead_, which closes after this body; left to QObject's child cleanup,
    // it would outlive its descriptor.
    delete notifier_;
}

void SignalWatch::restoreFormerHandling()
{
    for (const Former& former : std::as_const(former_))
        sigaction(former.signalNumber, &former.action, nullptr);
    handlerPipe = -1;
}

void SignalWatch::watch(int signalNumber)
{
    struct sigaction action {};
    action.sa_handler = writeToPipe;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    if (sigaction(signalNumber, &action, nullptr) != 0)
        throw systemError("cannot watch a signal");
}

void SignalWatch::actAsUnwatched(int signalNumber)
{
    const auto former = std::find_if(former_.cbegin(), former_.cend(), [&](const Former& one) {
        return one.signalNumber == signalNumber;
    });
    if (former == former_.cend())
        return; // not watched: it never comes from here
    // The former action must be in place before raise(), and watch() runs only if that action lets
    // the process go on.
    sigaction(signalNumber, &former->action, nullptr);
    ::raise(signalNumber);
    watch(signalNumber);
}

void SignalWatch::readPipe()
{
    unsigned char numbers[64];
    ssize_t got;
    // Ends when the pipe is empty, as read() then returns -1; several signals may arrive in one
    // read.
    while ((got = posix::retryOnInterrupt(
                [&] { return ::read(pipeRead_.get(), numbers, sizeof numbers); })) > 0) {
        for (ssize_t i = 0; i < got; ++i)
            emit received(numbers[i]);
    }
}

} // namespace signalwatch
