#pragma once

#include "classlib/boxpresenter.h"
#include "posix/filedescriptor.h"

#include <QList>
#include <QObject>

class QEventLoop;

namespace terminal {

// The application's boxes on a terminal: the text on a line of its own, waiting, as a box
// waits, for the key that answers it: Enter, Space or Esc (the keys a box with one OK button
// takes). Keys come to it as key events while a box is open (see TerminalFrontEnd).
class TerminalBoxes : public QObject, public classlib::BoxPresenter {
    Q_OBJECT

public:
    // terminal: where the lines go, the terminal itself, open for writing.
    explicit TerminalBoxes(posix::FileDescriptor terminal, QObject* parent = nullptr);

    // classlib::BoxPresenter
    void showBox(Kind kind, const QString& title, const QString& text) override;

    // A box waits for its key.
    bool isOpen() const { return !open_.isEmpty(); }
    // Keys wait while a box that was answered closes (its event loop ending), so that the key
    // after the one that answered it goes where its closing leads; a box that opens meanwhile,
    // in the same pass, takes them at once.
    bool keysWait() const { return closing_ > 0 && open_.isEmpty(); }
    // Answers every open box, as when the program ends while they wait.
    void answerAll();

signals:
    // A box has opened and waits for its key.
    void opened();
    // A box has closed: what it interrupted goes on.
    void closed();

protected:
    bool event(QEvent* event) override;

private:
    void writeLine(const QString& text);
    void answer(QEventLoop* loop);

    posix::FileDescriptor terminal_;

    QList<QEventLoop*> open_; // the newest box on top
    int closing_ = 0;
};

} // namespace terminal
