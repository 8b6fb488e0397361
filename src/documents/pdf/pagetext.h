#pragma once

#include <QRectF>
#include <QString>

#include <vector>

namespace poppler {
class page;
}

namespace documents::pdf {

// One line of a page's text as it is printed: the words side by side at one height within one
// column, in page coordinates (points, the origin at the top left).
struct TextLine {
    QString text;
    QRectF box;
    double height = 0; // of its words: the font's size, near enough
    // An entry of a table of contents: its dot leader and page number already taken off.
    bool contentsEntry = false;
};

// What a page holds in text, its lines in no particular order.
struct PageText {
    QSizeF size;
    std::vector<TextLine> lines;
};

// Reads the page's words and groups them into lines. A line that runs across a column gap
// comes out as one line per column; a contents entry ("Capítulo 1 ...... 14") loses its leader
// and page number.
PageText readPageText(const poppler::page& page);

// Whether the text is a table of contents' entry, and its title without the leader and page
// number.
struct ContentsEntry {
    bool found = false;
    QString title;
};
ContentsEntry contentsEntry(const QString& text);

} // namespace documents::pdf
