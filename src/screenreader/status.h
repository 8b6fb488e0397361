#pragma once

namespace screenreader {

// Whether the desktop says a screen reader is running: the accessibility bus's
// org.a11y.Status.ScreenReaderEnabled on the session bus. False when there is no session bus
// or no accessibility bus on it. Asks afresh at each call, waiting a moment at most.
bool screenReaderRunning();

} // namespace screenreader
