#pragma once

#include "documents/block.h"
#include "documents/sentences/sentencecutter.h"

#include <QByteArray>
#include <QList>

#include <vector>

namespace documents {

// A book as the reader's lines: a heading to a line, a paragraph a sentence to a line, each
// line UTF-8 without line ends or controls, none empty. Beside them the book's shape, as line
// numbers in ascending order: where each paragraph (and each heading) begins, which lines are
// headings, and which of these are chapters' (level 1).
struct BookLines {
    QList<QByteArray> lines;
    std::vector<qint32> paragraphStarts;
    std::vector<qint32> headings;
    std::vector<qint32> chapters;

    bool startsParagraph(qint32 line) const;
    bool isHeading(qint32 line) const;
    bool isChapter(qint32 line) const;
    // Adds the lines of `more` after these, their shape renumbered to follow.
    void append(const BookLines& more);
};

// Turns blocks, as a reader hands them on, into the book's lines.
class BookLineWriter {
public:
    // For the book's language (BCP 47; Brazilian Portuguese when empty).
    explicit BookLineWriter(const QString& language = {});

    void add(const Block& block);
    // The lines so far; the writer starts again empty.
    BookLines take();

private:
    void addLine(const QString& text);

    SentenceCutter sentences_;
    BookLines book_;
};

} // namespace documents
