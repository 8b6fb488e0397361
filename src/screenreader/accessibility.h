#pragma once

#include <QLoggingCategory>

namespace screenreader {

// What the screen reader support reports (logging::app::accessibility).
Q_DECLARE_LOGGING_CATEGORY(lcAccessibility)

// Makes the program's windows usable with a screen reader: installs the accessible
// interfaces of its list (the current line only, whatever the file's size) and of its
// message boxes (alerts with their text). (The keypad's command keys are kept from the screen
// reader by KeypadKeys.) Call once, after the application object exists.
void prepareForScreenReaders();

} // namespace screenreader
