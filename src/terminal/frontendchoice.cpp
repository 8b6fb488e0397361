#include "frontendchoice.h"

#include "messages/messages.h"
#include "terminalfrontend.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGlobal>

#include <sys/stat.h>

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

QtMessageHandler handlerBefore = nullptr;

bool isProgramsOwn(const QMessageLogContext& context)
{
    return context.category && qstrncmp(context.category, "lorvik.", 7) == 0;
}

// Qt's own messages (a runtime folder it made for itself, a display it could not open) never
// reach the terminal the program reads in: a console screen reader would read them over the
// voice. Written elsewhere (`2>arquivo`) they are kept. The program's own follow their rules;
// a fatal message is the last word before the end, and is said.
void keepQtOffTheReadingsTerminal(QtMsgType type, const QMessageLogContext& context,
                                  const QString& text)
{
    if (type != QtFatalMsg && !isProgramsOwn(context) && readsInTerminal() &&
        standardErrorIsTheTerminal())
        return;
    handlerBefore(type, context, text);
}

} // namespace

bool standardErrorIsTheTerminal()
{
    struct stat errors {};
    struct stat terminal {};
    return fstat(STDERR_FILENO, &errors) == 0 && fstat(STDIN_FILENO, &terminal) == 0 &&
           S_ISCHR(errors.st_mode) && S_ISCHR(terminal.st_mode) &&
           errors.st_rdev == terminal.st_rdev;
}

void offerTerminalFallback()
{
    if (!isatty(STDIN_FILENO))
        return;
    handlerBefore = qInstallMessageHandler(keepQtOffTheReadingsTerminal);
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
