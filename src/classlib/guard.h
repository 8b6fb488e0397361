#pragma once

#include <exception>
#include <functional>

namespace classlib {

// Runs an event handler at the edge where Qt called us. An exception must not cross
// Qt's event loop, so whatever the handler throws goes to the application's default
// error handler (a modal error box), and the program goes on.
void runGuarded(const std::function<void()>& handler) noexcept;

// Hands a failure that surfaced outside any handler (a component that failed later on,
// say) to the default error handler.
void handleException(const std::exception& error) noexcept;

} // namespace classlib
