/*
 * Lets SIGINT, SIGTERM and SIGHUP close the main window before they take their usual effect. The
 * watch reports a signal to a connected handler, which closes the window and then hands the number
 * back to the watch.
 */
#include "classlib/endingsignals.h"

#include "classlib/application.h"

#include <csignal>
#include <cstdio>
#include <exception>

namespace classlib {

void closeWindowThenActAsSignal(Application& application, signalwatch::SignalWatch& watch,
                                int signalNumber)
{
    if (Form* window = application.mainForm())
        window->close();
    watch.actAsUnwatched(signalNumber);
}

std::unique_ptr<signalwatch::SignalWatch> closeWindowOnEndingSignals(Application& application)
{
    std::unique_ptr<signalwatch::SignalWatch> watch;
    try {
        watch = std::make_unique<signalwatch::SignalWatch>(QList<int>{SIGINT, SIGTERM, SIGHUP});
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "lorvik: %s\n", failure.what());
        return nullptr;
    }
    // The connection goes when the watch does; the application is held by reference, so it must
    // outlive the watch.
    QObject::connect(watch.get(), &signalwatch::SignalWatch::received, watch.get(),
                     [&application, watch = watch.get()](int signalNumber) {
                         closeWindowThenActAsSignal(application, *watch, signalNumber);
                     });
    return watch;
}

} // namespace classlib
