#pragma once

#include <QByteArray>
#include <QPalette>
#include <QString>

// What a window definition says about a window and its children: place, size and settings.
// A window class builds itself from one of these, so the numbers live in one table.
namespace classlib {

struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct FontDefinition {
    QString family;
    int height = 0; // negative: the character height in pixels, without internal leading
};

struct FormDefinition {
    QString caption;
    Bounds bounds; // outer size, frame included
    QPalette::ColorRole background = QPalette::Button;
    QPalette::ColorRole textColor = QPalette::WindowText;
    FontDefinition font;
    int pixelsPerInch = 96;
};

// The list is the window's only control that takes the keyboard focus, so no tab order is kept.
// Its font is the window's at the desktop's font size, and its rows are as high as the font's
// lines: a standard list has no item height of its own.
struct ListBoxDefinition {
    Bounds bounds;
};

// A hosted component: its place on the window and the state it saved there.
struct ControlDefinition {
    Bounds bounds;
    bool visible = true;
    QByteArray controlData;
};

} // namespace classlib
