#pragma once

#include "documents/block.h"

#include <QByteArray>

namespace documents {

// Reads the PDF file at `path` (the file name's bytes, used as they are) as headings and
// paragraphs in reading order, handing the sink each page's blocks as soon as the page is
// read: columns one after the other, a paragraph's lines joined and its hyphenated words made
// whole, running headers and footers and page numbers left out, contents entries without their
// leaders and page numbers, the outline's titles as headings.
// Up to `workers` processes read the pages side by side, each a range of them (a long
// document's; see pdf::PageWorkers, which says where a process may fork); the blocks are the
// same whatever their number.
// Throws DocumentError for a file that is missing or not a PDF, a damaged one, and one that
// needs a password (protectedContent); and where a worker fails or dies, after the blocks of
// the pages before its own.
void readPdf(const QByteArray& path, const BlockSink& sink, int workers = 1);

} // namespace documents
