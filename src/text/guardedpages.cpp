#include "text/guardedpages.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <sched.h>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace text {

namespace {

// What the handler reads is kept in atomics that are always lock-free: reading and writing them
// is safe in a signal handler, whatever the thread it interrupted was doing ([support.signal]).
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// One guarded range. Its bounds change only while `busy` is held, and the handler maps zeros
// only while it holds it: a handler that found the range before it changed looks again once it
// holds it. Whoever holds it makes one system call at most, and never reads the range's pages
// meanwhile, so it never faults while holding it: a handler that waits for it on one thread waits
// for another thread, never for the code it interrupted.
struct Range {
    std::atomic<bool> taken{false}; // a GuardedPages has it
    std::atomic<bool> busy{false};
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::size_t> length{0};   // 0 while nothing is guarded
    std::atomic<std::size_t> replaced{0}; // the front that is the program's own memory
    std::atomic<bool> lost{false};
};

// Fixed, never freed: the handler never reads memory that may go.
Range ranges[GuardedPages::Most];

// Written once, before the handler is installed; only read afterwards.
struct sigaction previousAction {};
std::size_t pageSize = 0;

class Hold {
public:
    // sched_yield is a bare system call: it takes no lock and touches no memory of the process.
    explicit Hold(std::atomic<bool>& busy)
        : busy_(busy)
    {
        while (busy_.exchange(true, std::memory_order_acquire))
            sched_yield();
    }
    ~Hold() { busy_.store(false, std::memory_order_release); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    std::atomic<bool>& busy_;
};

bool contains(std::uintptr_t start, std::size_t length, std::uintptr_t address)
{
    return address >= start && address - start < length;
}

// Zeroes the range's pages from the one at address to its end, unless that page has been
// replaced meanwhile; false when address is no longer in the range, or no zeros could be mapped.
//
// mmap is not on POSIX's list of calls safe in a signal handler, but glibc's is the bare system
// call (it takes no lock and allocates nothing), and the kernel serialises it with every other
// change to the process's mappings. MAP_FIXED puts the zeros in place of the lost pages in one
// step.
bool zeroLostPages(Range& range, std::uintptr_t address)
{
    const Hold hold(range.busy);
    const std::uintptr_t start = range.start.load(std::memory_order_relaxed);
    const std::size_t length = range.length.load(std::memory_order_relaxed);
    if (!contains(start, length, address))
        return false;
    const std::size_t offset = address - start;
    if (offset < range.replaced.load(std::memory_order_relaxed))
        return true; // the read finds the program's own memory there now
    const std::uintptr_t page = start + offset / pageSize * pageSize;
    void* const zeros = mmap(reinterpret_cast<void*>(page), start + length - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
    if (zeros == MAP_FAILED)
        return false;
    range.lost.store(true, std::memory_order_relaxed);
    return true;
}

bool zeroedWhereGuarded(std::uintptr_t address)
{
    for (Range& range : ranges) {
        // A first look without the hold, so that a fault elsewhere never waits.
        if (range.taken.load(std::memory_order_acquire) &&
            contains(range.start.load(std::memory_order_acquire),
                     range.length.load(std::memory_order_acquire), address))
            return zeroLostPages(range, address);
    }
    return false;
}

// As if this handler were not there. sigaction and raise are safe in a signal handler.
void passOn(int signal, siginfo_t* info, void* context)
{
    const bool fault = info->si_code > 0; // raised by the kernel for the instruction that faulted
    if (previousAction.sa_flags & SA_SIGINFO) {
        previousAction.sa_sigaction(signal, info, context);
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
    } else if (fault || previousAction.sa_handler == SIG_DFL) {
        // The default action ends the process: a fault meets it as the instruction is made again
        // once the handler returns; a SIGBUS sent by a process must be raised again, and comes
        // then too (it is blocked while its handler runs). A fault cannot be ignored.
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset(&defaultAction.sa_mask);
        sigaction(SIGBUS, &defaultAction, nullptr);
        if (!fault)
            raise(SIGBUS);
    }
    // Otherwise a SIGBUS sent by a process, which was ignored before, still is.
}

// Only a read of a page its file no longer has (BUS_ADRERR, the kernel's code for a mapped page
// that cannot be brought in) is ours to answer; a SIGBUS sent with kill, or for a hardware
// memory fault, never is.
void onBusError(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno; // mmap may change it under the code interrupted
    const bool answered = info->si_code == BUS_ADRERR &&
                          zeroedWhereGuarded(reinterpret_cast<std::uintptr_t>(info->si_addr));
    errno = savedErrno;
    if (!answered)
        passOn(signal, info, context);
}

// The handler there was is read first and the new one installed after, so that the handler
// never runs before it knows where to pass a signal on.
void installHandler()
{
    pageSize = std::size_t(sysconf(_SC_PAGESIZE));
    if (sigaction(SIGBUS, nullptr, &previousAction) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot read SIGBUS's handler");
    struct sigaction guard {};
    guard.sa_sigaction = onBusError;
    // On the thread's alternate stack where it has one: a fault may come on a stack near full.
    guard.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&guard.sa_mask);
    if (sigaction(SIGBUS, &guard, nullptr) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot handle SIGBUS");
}

} // namespace

bool GuardedPages::available()
{
    for (const Range& range : ranges) {
        if (!range.taken.load(std::memory_order_relaxed))
            return true;
    }
    return false;
}

GuardedPages::GuardedPages(char* start, std::size_t length)
    : slot_(-1)
{
    [[maybe_unused]] static const bool installed = (installHandler(), true);
    for (int slot = 0; slot < Most && slot_ < 0; ++slot) {
        bool free = false;
        if (ranges[slot].taken.compare_exchange_strong(free, true, std::memory_order_acq_rel))
            slot_ = slot;
    }
    if (slot_ < 0)
        throw std::system_error(EBUSY, std::generic_category(), "too many large texts at once");
    Range& range = ranges[slot_];
    const Hold hold(range.busy);
    range.start.store(reinterpret_cast<std::uintptr_t>(start), std::memory_order_relaxed);
    range.replaced.store(0, std::memory_order_relaxed);
    range.lost.store(false, std::memory_order_relaxed);
    range.length.store(length, std::memory_order_release);
}

GuardedPages::~GuardedPages()
{
    Range& range = ranges[slot_];
    {
        const Hold hold(range.busy);
        range.length.store(0, std::memory_order_relaxed);
        range.start.store(0, std::memory_order_relaxed);
    }
    range.taken.store(false, std::memory_order_release);
}

void GuardedPages::shrinkTo(std::size_t length)
{
    Range& range = ranges[slot_];
    const Hold hold(range.busy);
    if (length < range.length.load(std::memory_order_relaxed))
        range.length.store(length, std::memory_order_relaxed);
}

void GuardedPages::replaceFront(std::size_t length, const std::function<void()>& replace)
{
    Range& range = ranges[slot_];
    const Hold hold(range.busy);
    replace();
    range.replaced.fetch_add(length, std::memory_order_relaxed);
}

bool GuardedPages::lostPages() const
{
    return ranges[slot_].lost.load(std::memory_order_relaxed);
}

} // namespace text
