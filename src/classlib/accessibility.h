#pragma once

#include <QLoggingCategory>

namespace classlib {

// What the screen reader support reports (logging::app::accessibility).
Q_DECLARE_LOGGING_CATEGORY(lcAccessibility)

// Makes the program's windows usable with a screen reader: installs the accessible
// interfaces of its list (the current line only, whatever the file's size) and of its
// message boxes (alerts with their text). (The application object keeps the keypad's command
// keys from the screen reader: see KeypadKeys.) Call once, after the application object
// exists.
void prepareForScreenReaders();

} // namespace classlib
