#pragma once

#include <QByteArray>
#include <QList>

namespace documents {

// One line of a book as the reader reads it: a heading, or one sentence of a paragraph, in
// UTF-8, on a line of its own. The first sentence of each paragraph says so, so that the
// reader can move by paragraphs and chapters.
struct BookLine {
    enum class Kind : char {
        Heading = 'h',        // a chapter's or section's title; `level` 1 for a chapter
        ParagraphStart = 'p', // the first sentence of a paragraph
        Sentence = 's',       // a further sentence of the same paragraph
    };
    Kind kind = Kind::ParagraphStart;
    int level = 0;
    QByteArray text;

    friend bool operator==(const BookLine&, const BookLine&) = default;
};

using BookLines = QList<BookLine>;

} // namespace documents
