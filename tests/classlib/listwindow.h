#pragma once

// What the list's suites share: the program's window with its list, as the window definition
// places it, loaded through a file; texts to load; keys typed one character at a time.

#include "textfiles.h"

#include "classlib/listbox.h"

#include <QFile>
#include <QTest>
#include <QWidget>

namespace listwindow {

inline const QByteArray Fruits = "alpha\nbeta\ngamma\nBanana\ndelta\nbravo\n5 cinco\n50 cinquenta\n"
                                 "a\xC3\xA7\xC3\xA3o\n\xC3\x81"
                                 "baco\n";

// Types text as the keyboard would deliver it: one key event per character.
inline void type(QWidget* widget, const QString& text)
{
    for (const QChar character : text) {
        const auto key = Qt::Key(character.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(character), Qt::NoModifier);
    }
}

// The program's window with its list, as the window definition places it.
class ListWindow {
public:
    ListWindow()
        : list(new classlib::ListBox(&window, classlib::ListBoxDefinition{{0, 0, 297, 193}}))
    {
        window.resize(306, 222);
    }

    // Loads text through a file, as the program does, and shows the window with the list
    // focused.
    [[nodiscard]] bool open(const QByteArray& text)
    {
        load(text);
        window.show();
        list->setFocus();
        return QTest::qWaitForWindowExposed(&window);
    }

    void load(const QByteArray& text) { list->loadFromFile(QFile::encodeName(files.write(text))); }

    int currentRow() const { return list->currentIndex().row(); }
    void setCurrentRow(int row) { list->setCurrentIndex(list->model()->index(row, 0)); }

    bool rowIsOnScreen(int row) const
    {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        return list->viewport()->rect().contains(rect);
    }

    TextFiles files;
    QWidget window;
    classlib::ListBox* list;
};

// Lines "line 0", "line 1"... with the given last line.
inline QByteArray manyLines(int count, const QByteArray& last)
{
    QByteArray text;
    text.reserve(qsizetype(count) * 14);
    for (int i = 0; i < count - 1; ++i)
        text += "line " + QByteArray::number(i) + '\n';
    return text + last + '\n';
}

} // namespace listwindow
