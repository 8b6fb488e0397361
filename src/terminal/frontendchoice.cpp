#include "frontendchoice.h"

#include "messages/messages.h"
#include "terminalfrontend.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <unistd.h>

namespace terminal {

namespace {

const QByteArray Offscreen = QByteArrayLiteral("offscreen");

bool displayNamed()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The window systems to try when none was chosen: Wayland first where a Wayland display is
// named, then X11 (which a Wayland desktop serves too, through XWayland).
QByteArray platformsQtWouldTry()
{
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (!chosen.isEmpty())
        return chosen;
    return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? QByteArrayLiteral("xcb")
                                                          : QByteArrayLiteral("wayland;xcb");
}

} // namespace

void offerTerminalFallback()
{
    if (!isatty(STDIN_FILENO))
        return;
    QByteArray platforms = platformsQtWouldTry();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !displayNamed())
        platforms = Offscreen; // nothing to reach: no time lost trying
    else if (!platforms.split(';').contains(Offscreen))
        platforms += ';' + Offscreen; // Qt tries each in turn
    qputenv("QT_QPA_PLATFORM", platforms);
}

bool readsInTerminal()
{
    return QGuiApplication::platformName() == QLatin1String(Offscreen) && isatty(STDIN_FILENO);
}

std::unique_ptr<TerminalFrontEnd> startTerminalFrontEnd(classlib::Application& application)
{
    if (!readsInTerminal())
        return nullptr;
    try {
        return std::make_unique<TerminalFrontEnd>(application);
    } catch (const std::exception& failure) {
        const QString line =
            messages::shown(messages::Id::TerminalNotRead).arg(QString::fromUtf8(failure.what()));
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
}

} // namespace terminal
