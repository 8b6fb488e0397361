#pragma once

#include "keysource.h"
#include "signalwatch/signalwatch.h"
#include "terminalboxes.h"
#include "terminalmodes.h"

#include <QObject>

namespace classlib {
class Application;
}

namespace terminal {

// Reading in a text terminal, with the window's own objects: the window runs on Qt's
// offscreen platform and the terminal stands in for the keyboard and the boxes. Each key typed
// on the terminal reaches the window's list as the same key event the keyboard would make,
// so the reader's handlers and the list's own handling run as they do in the window; the
// application's boxes show as lines on the terminal and wait for their key there.
//
// While it lives the terminal hands over single keys unseen, and nothing is written to it but
// the boxes: a console screen reader would read any other output aloud over the voice. The
// terminal is given back as it was when this goes, on Ctrl-Z (and taken again on `fg`), and
// before the process ends however it ends (TerminalModes). Ctrl-C ends the program as Esc
// does.
class TerminalFrontEnd : public QObject {
    Q_OBJECT

public:
    // Takes the terminal on standard input and shows the application's boxes on it. Throws
    // std::runtime_error when the terminal cannot be set up.
    explicit TerminalFrontEnd(classlib::Application& application);
    ~TerminalFrontEnd() override;

private:
    void deliverTyped();
    void deliver(const TerminalKey& key);
    QObject* keyTarget();
    void handleSignal(int signalNumber);
    void takeKeysAgain();
    void endAsEscDoes();
    void stop();

    classlib::Application& application_;
    TerminalModes modes_;
    TerminalBoxes boxes_;
    KeySource keys_;
    signalwatch::SignalWatch signals_;
    // Typed and not yet delivered, in order: keys wait while a box closes, so that the key
    // after the one that answered it goes where the box's closing sends it.
    TerminalKeys typed_;
};

} // namespace terminal
