#pragma once

#include "documents/block.h"

#include <QStringView>

#include <optional>

namespace documents {

// A plain text read as a book. An empty line ends a paragraph and the lines between are joined;
// a text without empty lines keeps a paragraph to each line. Chapter headings are found where
// the text marks them plainly: a short line alone between empty lines that begins with
// "Capítulo", "Parte", "Livro", "Chapter" (capitalised or in capitals) or a Roman numeral, and
// Markdown's "#" headings anywhere.
void readTextBook(QStringView text, const BlockSink& sink);

// The level of the heading a text's line is, by the rule above, when it is one: a Markdown
// heading's anywhere, 1 for a chapter title standing alone (between empty lines, or in a text
// without empty lines).
std::optional<int> textHeadingLevel(QStringView line, bool alone);
// Whether a line whose first character but blanks is this one may be a heading: a cheap first
// look, for a text of millions of lines.
bool mayBeginTextHeading(QChar first);

} // namespace documents
