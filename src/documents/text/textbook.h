#pragma once

#include "documents/block.h"

#include <QStringView>

namespace documents {

// A plain text read as a book. An empty line ends a paragraph and the lines between are joined;
// a text without empty lines keeps a paragraph to each line. Chapter headings are found where
// the text marks them plainly: a short line alone between empty lines that begins with
// "Capítulo", "Parte", "Livro", "Chapter" (capitalised or in capitals) or a Roman numeral, and
// Markdown's "#" headings anywhere.
void readTextBook(QStringView text, const BlockSink& sink);

} // namespace documents
