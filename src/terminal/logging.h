#pragma once

#include <QLoggingCategory>

namespace terminal {

// What happens to the terminal that is not the user's to see: a terminal that cannot be read
// or set, one that is gone.
Q_DECLARE_LOGGING_CATEGORY(lcTerminal)

} // namespace terminal
