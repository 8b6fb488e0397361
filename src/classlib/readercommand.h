#pragma once

#include <Qt>

#include <optional>

namespace classlib {

// The reader's commands that are keys typing no character: the same in the window, in a text
// terminal (whose Linux console sends its arrows without Ctrl, so each has a function key too)
// and under a screen reader, which binds none of these keys in a list.
enum class ReaderCommand {
    Help,             // F1
    WhereAmI,         // F2
    ReadFromChosen,   // F3, or a double click on a line
    ParagraphBack,    // F5, Ctrl+Up
    ParagraphForward, // F6, Ctrl+Down
    ChapterBack,      // F7, Ctrl+Page Up
    ChapterForward,   // F8, Ctrl+Page Down
    SleepTimer,       // F9
};

// The command a key gives, with its modifiers as a key event has them (the keypad's own mark
// aside: Ctrl with the keypad's arrows, Num Lock off, is Ctrl with the arrows); none for any
// other key.
inline std::optional<ReaderCommand> readerCommandOf(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if (held == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_F1:
            return ReaderCommand::Help;
        case Qt::Key_F2:
            return ReaderCommand::WhereAmI;
        case Qt::Key_F3:
            return ReaderCommand::ReadFromChosen;
        case Qt::Key_F5:
            return ReaderCommand::ParagraphBack;
        case Qt::Key_F6:
            return ReaderCommand::ParagraphForward;
        case Qt::Key_F7:
            return ReaderCommand::ChapterBack;
        case Qt::Key_F8:
            return ReaderCommand::ChapterForward;
        case Qt::Key_F9:
            return ReaderCommand::SleepTimer;
        default:
            return std::nullopt;
        }
    }
    if (held == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Up:
            return ReaderCommand::ParagraphBack;
        case Qt::Key_Down:
            return ReaderCommand::ParagraphForward;
        case Qt::Key_PageUp:
            return ReaderCommand::ChapterBack;
        case Qt::Key_PageDown:
            return ReaderCommand::ChapterForward;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace classlib
