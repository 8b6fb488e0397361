#include "terminalfrontend.h"

#include "classlib/application.h"
#include "classlib/endingsignals.h"
#include "frontendchoice.h"
#include "logging.h"
#include "logging/categories.h"
#include "posix/interrupted.h"
#include "text/codepage.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace terminal {

Q_LOGGING_CATEGORY(lcTerminal, logging::terminal)

namespace {

// Ends like Esc; stops and continues; ends as it would have once the window has closed (a
// logout, `kill`). Every other signal that ends the program gives the terminal back as it does
// (TerminalModes).
const QList<int> WatchedSignals{SIGINT, SIGTSTP, SIGCONT, SIGTERM, SIGHUP};

// The terminal on standard input, opened again for writing: standard output and standard
// error may go elsewhere (a log, say), and standard input may be open for reading only.
posix::FileDescriptor openTerminalForWriting()
{
    const char* name = ttyname(STDIN_FILENO);
    posix::FileDescriptor terminal;
    if (name)
        terminal.reset(
            posix::retryOnInterrupt([&] { return ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC); }));
    if (!terminal)
        throw std::runtime_error(std::string("cannot open the terminal for writing: ") +
                                 std::strerror(errno));
    return terminal;
}

// The terminal writes characters in the user's code page, as the boxes are shown to it: read
// from the locale as Qt set it, before the program made its own character type UTF-8.
KeyDecoder::Characters charactersOfLocale()
{
    return text::CodePage::system().isSingleByte() ? KeyDecoder::Characters::SingleBytes
                                                   : KeyDecoder::Characters::Utf8;
}

} // namespace

TerminalFrontEnd::TerminalFrontEnd(classlib::Application& application)
    : application_(application)
    , modes_(STDIN_FILENO)
    , boxes_(openTerminalForWriting())
    , keys_(STDIN_FILENO, qgetenv("TERM"), charactersOfLocale())
    , signals_(WatchedSignals)
{
    modes_.takeKeys();
    // Queued whole before any is handled: a key that opens a box leaves those after it to
    // the box's event loop, which takes them from the same queue.
    connect(&keys_, &KeySource::typed, this, [this](const TerminalKeys& keys) {
        typed_ += keys;
        deliverTyped();
    });
    // Keys typed before a box opened, read with the key that opened it, are the box's; those
    // left when it closes go on to the window. Both from the event loop that runs next.
    connect(&boxes_, &TerminalBoxes::opened, this, &TerminalFrontEnd::deliverTyped,
            Qt::QueuedConnection);
    connect(&boxes_, &TerminalBoxes::closed, this, &TerminalFrontEnd::deliverTyped,
            Qt::QueuedConnection);
    connect(&keys_, &KeySource::ended, this, [this] {
        qCInfo(lcTerminal) << "the terminal is gone; the program ends";
        endAsEscDoes();
    });
    connect(&signals_, &signalwatch::SignalWatch::received, this, &TerminalFrontEnd::handleSignal);
    application_.setBoxPresenter(&boxes_);
    application_.setShownOnScreen(false);
    // The error boxes show on this terminal: their copy in the error log, on the same screen,
    // would have a console screen reader read each error twice.
    if (standardErrorIsTheTerminal())
        QLoggingCategory::setFilterRules(QLatin1String(logging::app::errors) +
                                         QLatin1String(".warning=false"));
}

TerminalFrontEnd::~TerminalFrontEnd()
{
    application_.setBoxPresenter(nullptr);
    application_.setShownOnScreen(true);
    modes_.giveBack();
}

// A key's handling may open a box, whose event loop takes the keys typed meanwhile: the queue
// is shared, so keys are delivered in the order they were typed whichever loop delivers them.
void TerminalFrontEnd::deliverTyped()
{
    while (!typed_.isEmpty() && !boxes_.keysWait()) {
        const TerminalKey key = typed_.takeFirst();
        deliver(key);
    }
}

void TerminalFrontEnd::deliver(const TerminalKey& key)
{
    QPointer<QObject> target = keyTarget();
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers, key.text);
    QCoreApplication::sendEvent(target, &press);
    if (target) {
        QKeyEvent release(QEvent::KeyRelease, key.key, key.modifiers, key.text);
        QCoreApplication::sendEvent(target, &release);
    }
}

// An open box takes the keys, as a modal box does; otherwise the window's focused control.
QObject* TerminalFrontEnd::keyTarget()
{
    if (boxes_.isOpen())
        return &boxes_;
    classlib::Form* window = application_.mainForm();
    if (!window)
        return nullptr;
    return window->focusWidget() ? window->focusWidget() : window;
}

void TerminalFrontEnd::handleSignal(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT:
        endAsEscDoes();
        return;
    case SIGTSTP:
        stop();
        return;
    case SIGCONT:
        takeKeysAgain(); // continued however it was stopped
        return;
    case SIGTERM:
    case SIGHUP:
        // TerminalModes, which handled them before, gives the terminal back as they end it.
        classlib::closeWindowThenActAsSignal(application_, signals_, signalNumber);
        return;
    }
}

// Closes the window as Esc does; an open box is answered first, and the program ends once
// its event loop runs again, even when the window was never shown.
void TerminalFrontEnd::endAsEscDoes()
{
    boxes_.answerAll();
    if (classlib::Form* window = application_.mainForm())
        window->close();
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

// Ctrl-Z: the terminal as it was while the program is stopped, single keys again once it goes
// on. Where the stop is not taken (no shell to continue the program) it goes on at once.
void TerminalFrontEnd::stop()
{
    modes_.giveBack();
    signals_.actAsUnwatched(SIGTSTP);
    takeKeysAgain();
}

void TerminalFrontEnd::takeKeysAgain()
{
    // Nothing may be thrown into Qt's event loop; the keys that come anyway still work, once
    // each line is ended with Enter.
    try {
        modes_.takeKeys();
    } catch (const std::exception& failure) {
        qCWarning(lcTerminal) << failure.what();
    }
}

} // namespace terminal
