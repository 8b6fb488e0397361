#pragma once

#include <memory>

namespace classlib {
class Application;
}

namespace terminal {

class TerminalFrontEnd;

// The program reads in its window where a window system can be reached, and in the terminal
// on standard input where none can. Qt's offscreen platform, which needs no screen, runs the
// same window in the terminal's case.

// Before Qt starts: with a terminal on standard input, Qt is told to fall back to the
// offscreen platform when it cannot reach a window system (without a display it goes there
// at once), and Qt's own messages are kept off that terminal whenever the run reads in it.
// Without a terminal nothing changes, and Qt's failure ends the program as before.
void offerTerminalFallback();

// Whether standard error is the terminal on standard input: what goes there shows on the
// screen the program reads on.
bool standardErrorIsTheTerminal();

// Once Qt runs: whether this run reads in the terminal (Qt runs offscreen, with a terminal on
// standard input).
bool readsInTerminal();

// Once Qt runs, before the window is made: the terminal front end where this run reads in
// the terminal, nullptr where it reads in a window. A terminal that cannot be set up is said
// in one line on standard error, and the program ends with exit code 1.
std::unique_ptr<TerminalFrontEnd> startTerminalFrontEnd(classlib::Application& application);

} // namespace terminal
