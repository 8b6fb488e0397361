#pragma once

#include "documents/pdf/columns.h"

#include <QStringList>

#include <vector>

namespace documents::pdf {

// A paragraph's lines as printed, before they are joined.
struct Paragraph {
    QStringList lines;
    double height = 0; // of its last line
    bool contentsEntry = false;

    // The lines joined into one text: a word split by a hyphen at a line's end made whole,
    // blanks collapsed.
    QString text() const;
};

// The runs' lines gathered into paragraphs, in order. A paragraph ends where the space between
// lines grows, the type's size changes, the next line is indented or the line ends a sentence
// well short of the column's edge; one that a column's end cuts goes on in the next run.
std::vector<Paragraph> paragraphsOf(const std::vector<LineRun>& runs);

// Whether `next` goes on with `paragraph`, cut by a column's or a page's end: the paragraph
// stops short of a sentence's end and the next begins in lower case, or at a hyphenated word.
bool continues(const Paragraph& paragraph, const Paragraph& next);
// `next`'s lines added to the paragraph.
void append(Paragraph& paragraph, const Paragraph& next);

} // namespace documents::pdf
