/*
 * Logs each failure as a warning before trying to show it in a box, so its text is kept even if no
 * box appears.
 */
#include "guard.h"

#include "application.h"

#include "logging/categories.h"

#include <QLoggingCategory>

#include <cstdio>
#include <stdexcept>

namespace classlib {

namespace {

Q_LOGGING_CATEGORY(lcErrors, logging::app::errors)

} // namespace

void handleException(const std::exception& error) noexcept
{
    qCWarning(lcErrors).noquote() << QString::fromUtf8(error.what());
    Application* application = Application::instance();
    if (!application)
        return; // nothing left to show it on; the line above still tells
    // The function is noexcept, so a std::exception leaving showException uncaught would end the
    // process.
    try {
        application->showException(error);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "lorvik: could not show an error box: %s\n", failure.what());
    }
}

void runGuarded(const std::function<void()>& handler) noexcept
{
    try {
        // An empty handler throws std::bad_function_call here, which is reported like other
        // errors.
        handler();
    } catch (const std::exception& error) {
        handleException(error);
    } catch (...) {
        handleException(std::runtime_error("Unknown error"));
    }
}

} // namespace classlib
