#pragma once

#include "documents/block.h"
#include "documents/bookinfo.h"

#include <QByteArray>

namespace documents {

// A FictionBook 2 book: its main body, then its notes (`body name="notes"`). Section titles are
// headings, one level deeper for each nested section; paragraphs, verses, subtitles, epigraphs,
// quotes, annotations and table cells are paragraphs; the embedded images are left out, their
// text read.
class Fb2Book {
public:
    // Reads the file and its description. Throws DocumentError when it is not a FictionBook.
    explicit Fb2Book(const QByteArray& path);

    // The title-info's book-title and lang.
    const BookInfo& info() const { return info_; }
    // Hands every block to the sink, in order. Throws DocumentError when the XML breaks.
    void read(const BlockSink& sink) const;

private:
    QByteArray bytes_;
    BookInfo info_;
};

} // namespace documents
