#include "terminalmodes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace terminal {

namespace {

// The one set of settings to give back when the process ends through quick_exit, which runs
// no destructors.
TerminalModes* modesToGiveBack = nullptr;

void giveBackAtQuickExit()
{
    if (modesToGiveBack)
        modesToGiveBack->giveBack();
}

// Every signal whose default action ends the process gives the terminal back, then goes to
// whatever handled it before (a sanitizer's report, say) or, by default, ends the process as
// the signal would have. Those the program takes itself (SignalWatch) are handled over this; one
// the program was started with ignored, or ignores (SIGPIPE, SIGXFSZ), stays ignored.
// SIGIO is not among them: the kernel sends it when a program opens for writing a text the
// reader holds under a read lease, which the reader answers (text/textfile.h); it
// must neither end the reading nor give the terminal back.
constexpr int FixedEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                      SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                      SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                      SIGPROF, SIGPWR,  SIGSYS};
constexpr int MostEndingSignals = int(std::size(FixedEndingSignals)) + 33; // the real-time ones

struct Watched {
    int signalNumber;
    struct sigaction former;
};
Watched watched[MostEndingSignals];
int watchedCount = 0;

void giveBackAndEnd(int signalNumber, siginfo_t* info, void* context)
{
    giveBackAtQuickExit();
    for (int i = 0; i < watchedCount; ++i) {
        if (watched[i].signalNumber != signalNumber)
            continue;
        const struct sigaction& former = watched[i].former;
        if ((former.sa_flags & SA_SIGINFO) && former.sa_sigaction) {
            former.sa_sigaction(signalNumber, info, context);
            return;
        }
        if (former.sa_handler != SIG_DFL && former.sa_handler != SIG_IGN) {
            former.sa_handler(signalNumber);
            return;
        }
    }
    // Taken again as the handler returns: at once for one sent, by the faulting instruction for
    // a crash.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void watchEndingSignal(int signalNumber)
{
    struct sigaction former {};
    if (sigaction(signalNumber, nullptr, &former) != 0 || former.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_sigaction = giveBackAndEnd;
    sigemptyset(&action.sa_mask);
    // On the alternate stack, so that a stack overflow still gives the terminal back.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    watched[watchedCount] = {signalNumber, former};
    if (sigaction(signalNumber, &action, nullptr) == 0)
        ++watchedCount;
}

void watchEndingSignals()
{
    for (const int signalNumber : FixedEndingSignals)
        watchEndingSignal(signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        watchEndingSignal(signalNumber);
}

void stopWatchingEndingSignals()
{
    for (int i = 0; i < watchedCount; ++i)
        sigaction(watched[i].signalNumber, &watched[i].former, nullptr);
    watchedCount = 0;
}

std::runtime_error terminalError(const char* what)
{
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

void TerminalModes::AlternateStack::install()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return; // one is set already (a sanitizer sets one)
    const auto size = size_t(std::max<long>(sysconf(_SC_SIGSTKSZ), 0)) + 64 * 1024;
    memory_ = std::make_unique<char[]>(size);
    stack_t stack{};
    stack.ss_sp = memory_.get();
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) != 0)
        memory_.reset(); // the handlers then run on the thread's own stack
}

TerminalModes::AlternateStack::~AlternateStack()
{
    if (!memory_)
        return;
    stack_t disabled{};
    disabled.ss_flags = SS_DISABLE;
    sigaltstack(&disabled, nullptr);
}

TerminalModes::TerminalModes(int fd)
    : fd_(fd)
{
    if (tcgetattr(fd_, &original_) != 0)
        throw terminalError("cannot read the terminal's settings");
    static const bool registered = at_quick_exit(giveBackAtQuickExit) == 0;
    if (!registered)
        throw std::runtime_error("cannot arrange to give the terminal back at the end");
    modesToGiveBack = this;
    alternateStack_.install();
    watchEndingSignals();
}

TerminalModes::~TerminalModes()
{
    stopWatchingEndingSignals();
    giveBack();
    modesToGiveBack = nullptr;
}

void TerminalModes::takeKeys()
{
    termios keys = original_;
    // CR and LF come as they are (a keypad's Enter may send either), and Ctrl-S is a key.
    keys.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);
    // Each key at once and unseen; ISIG stays, so that Ctrl-C and Ctrl-Z still signal.
    keys.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &keys) != 0)
        throw terminalError("cannot set the terminal for single keys");
}

void TerminalModes::giveBack() noexcept
{
    const int savedErrno = errno;
    // From the background (after `bg`, say) the terminal would stop the program for changing
    // its settings, unless SIGTTOU is blocked.
    sigset_t ttou;
    sigset_t before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &before);
    tcsetattr(fd_, TCSANOW, &original_);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = savedErrno;
}

} // namespace terminal
