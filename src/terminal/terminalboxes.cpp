#include "terminalboxes.h"

#include "posix/interrupted.h"
#include "text/codepage.h"

#include <QEventLoop>
#include <QKeyEvent>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>

namespace terminal {

namespace {

bool answersBox(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

} // namespace

TerminalBoxes::TerminalBoxes(posix::FileDescriptor terminal, QObject* parent)
    : QObject(parent)
    , terminal_(std::move(terminal))
{
}

void TerminalBoxes::showBox(Kind /*kind*/, const QString& /*title*/, const QString& text)
{
    // The caption names the program the user started: on a terminal that goes without saying.
    writeLine(text);
    QEventLoop loop;
    open_.append(&loop);
    emit opened();
    loop.exec();
    if (!open_.removeOne(&loop))
        --closing_; // it was answered, not left as the program ended
    emit closed();
}

void TerminalBoxes::answerAll()
{
    while (!open_.isEmpty())
        answer(open_.last());
}

// The box stops taking keys at once; its event loop ends when control comes back to it.
void TerminalBoxes::answer(QEventLoop* loop)
{
    open_.removeOne(loop);
    ++closing_;
    loop->quit();
}

bool TerminalBoxes::event(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::event(event);
    if (!open_.isEmpty() && answersBox(*static_cast<QKeyEvent*>(event)))
        answer(open_.last());
    return true;
}

void TerminalBoxes::writeLine(const QString& text)
{
    // One line whatever the text holds, so that a screen reader reads it as one.
    QString line = text;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    // In the terminal's character set: an accented message on a Latin-1 console, say.
    const QByteArray bytes = text::CodePage::system().toTerminalBytes(line) + '\n';
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t now = posix::retryOnInterrupt([&] {
            return ::write(terminal_.get(), bytes.constData() + written,
                           size_t(bytes.size() - written));
        });
        if (now < 0)
            throw std::runtime_error(std::string("cannot write to the terminal: ") +
                                     std::strerror(errno));
        written += now;
    }
}

} // namespace terminal
