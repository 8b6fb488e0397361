#include "terminalmodes.h"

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

// A crash gives the terminal back, then goes to whatever handled the signal before (a
// sanitizer's report, say) or, by default, ends the process as the signal would have.
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction formerCrashHandling[std::size(CrashSignals)];

void giveBackOnCrash(int signalNumber, siginfo_t* info, void* context)
{
    giveBackAtQuickExit();
    for (size_t i = 0; i < std::size(CrashSignals); ++i) {
        if (CrashSignals[i] != signalNumber)
            continue;
        const struct sigaction& former = formerCrashHandling[i];
        if ((former.sa_flags & SA_SIGINFO) && former.sa_sigaction) {
            former.sa_sigaction(signalNumber, info, context);
            return;
        }
        if (former.sa_handler != SIG_DFL && former.sa_handler != SIG_IGN) {
            former.sa_handler(signalNumber);
            return;
        }
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void watchCrashes()
{
    struct sigaction action {};
    action.sa_sigaction = giveBackOnCrash;
    sigemptyset(&action.sa_mask);
    // On the alternate stack where one is set up (a sanitizer sets one), so that a stack
    // overflow still gives the terminal back and reaches the sanitizer's report.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (size_t i = 0; i < std::size(CrashSignals); ++i)
        sigaction(CrashSignals[i], &action, &formerCrashHandling[i]);
}

void stopWatchingCrashes()
{
    for (size_t i = 0; i < std::size(CrashSignals); ++i)
        sigaction(CrashSignals[i], &formerCrashHandling[i], nullptr);
}

std::runtime_error terminalError(const char* what)
{
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

TerminalModes::TerminalModes(int fd)
    : fd_(fd)
{
    if (tcgetattr(fd_, &original_) != 0)
        throw terminalError("cannot read the terminal's settings");
    static const bool registered = at_quick_exit(giveBackAtQuickExit) == 0;
    if (!registered)
        throw std::runtime_error("cannot arrange to give the terminal back at the end");
    modesToGiveBack = this;
    watchCrashes();
}

TerminalModes::~TerminalModes()
{
    stopWatchingCrashes();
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
