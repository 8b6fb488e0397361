#pragma once

#include "signalwatch/signalwatch.h"

#include <memory>

namespace classlib {

class Application;

// A signal that ends the program (a logout, `kill`, Ctrl-C in the terminal the window was
// started from) closes the window first, so that the reader keeps what it keeps as it closes
// (the listener's place); then the signal is handled as it would have been unwatched, which
// ends the program.
void closeWindowThenActAsSignal(Application& application, signalwatch::SignalWatch& watch,
                                int signalNumber);

// In a window: SIGINT, SIGTERM and SIGHUP watched, each closing the window first as above.
// Without the watch (no pipe could be made, which is said on standard error) nullptr, and the
// signals end the program at once.
std::unique_ptr<signalwatch::SignalWatch> closeWindowOnEndingSignals(Application& application);

} // namespace classlib
