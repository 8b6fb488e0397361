#pragma once

#include <cerrno>
#include <utility>

namespace posix {

// Calls a system call again for as long as a signal interrupts it (it fails with EINTR), and
// returns what it returned last: a handler installed without SA_RESTART, or a call that the
// kernel never restarts (signal(7)), must not turn a signal into a failure.
template <typename Call> auto retryOnInterrupt(Call&& call)
{
    for (;;) {
        auto result = call();
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}

} // namespace posix
