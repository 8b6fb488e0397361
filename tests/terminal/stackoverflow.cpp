// Takes the terminal on standard input for single keys, as the reader does, says "ready" on
// it, then overflows its stack. tst_terminal runs it to see the terminal given back all the
// same.

#include "terminal/terminalmodes.h"

#include <unistd.h>

namespace {

volatile bool deeper = true; // the compiler cannot see that the recursion never ends

int depth(int level)
{
    volatile char frame[1024];
    frame[0] = char(level);
    return deeper ? depth(level + 1) + frame[0] : 0;
}

} // namespace

int main()
{
    terminal::TerminalModes modes(STDIN_FILENO);
    modes.takeKeys();
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, "ready\n", 6);
    return depth(0);
}
