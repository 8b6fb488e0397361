#pragma once

#include "documents/block.h"
#include "documents/bookinfo.h"

#include <QByteArray>

#include <vector>

namespace documents {

// A book in one HTML or XHTML file, well-formed or as browsers take it.
class HtmlBook {
public:
    // Reads and parses the whole file. Throws DocumentError when it is not HTML (its root is
    // not `html` and it has no HTML document type) or cannot be read.
    explicit HtmlBook(const QByteArray& path);

    // The head's title and the root's language.
    const BookInfo& info() const { return info_; }
    // Hands every block of the body to the sink, in order.
    void read(const BlockSink& sink) const;

private:
    BookInfo info_;
    std::vector<Block> blocks_;
};

} // namespace documents
