#pragma once

#include <termios.h>

#include <memory>

namespace terminal {

// The settings of the terminal the keys come from. They are kept as they were when this was
// made; while the program reads, the terminal hands over each key as it is typed, without
// echo or line editing, and Ctrl-C, Ctrl-Z and Ctrl-\ still send their signals. Every way out
// gives the settings back: this going, a stop (Ctrl-Z), an end through quick_exit
// (Application::terminate), and every signal whose default action ends the process (a crash,
// a stack overflow included, SIGTERM, SIGHUP, SIGALRM, SIGUSR1...), which then goes on as it
// would have. Only SIGKILL ends the process with the terminal as the program set it. One
// exists at a time.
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
    // A stack for the signal handlers of the thread that made this, where it had none: a
    // stack overflow leaves no room on its own stack to give the terminal back.
    class AlternateStack {
    public:
        AlternateStack() = default;
        ~AlternateStack();
        AlternateStack(const AlternateStack&) = delete;
        AlternateStack& operator=(const AlternateStack&) = delete;
        void install();

    private:
        std::unique_ptr<char[]> memory_;
    };

    int fd_;
    termios original_{};
    AlternateStack alternateStack_;
};

} // namespace terminal
