#pragma once

#include <termios.h>

namespace terminal {

// The settings of the terminal the keys come from. They are kept as they were when this was
// made; while the program reads, the terminal hands over each key as it is typed, without
// echo or line editing, and Ctrl-C, Ctrl-Z and Ctrl-\ still send their signals. Every way out
// gives the settings back: this going, a stop (Ctrl-Z), an end by a signal, an end through
// quick_exit (Application::terminate), and a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT),
// which then goes on as it would have. One exists at a time.
class TerminalModes {
public:
    // Throws std::runtime_error when fd is not a terminal.
    explicit TerminalModes(int fd);
    ~TerminalModes();
    TerminalModes(const TerminalModes&) = delete;
    TerminalModes& operator=(const TerminalModes&) = delete;

    // Single keys, as the program reads. Throws std::runtime_error when the terminal refuses.
    void takeKeys();
    // The settings as they were. Async-signal-safe; a terminal already gone is left alone.
    void giveBack() noexcept;

private:
    int fd_;
    termios original_{};
};

} // namespace terminal
