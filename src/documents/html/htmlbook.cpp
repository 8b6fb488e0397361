/*
 * Parses an HTML file once, in the constructor, after checking its first bytes, and keeps the
 * blocks, so read can hand them on repeatedly without the file.
 */
#include "documents/html/htmlbook.h"

#include "documents/filebytes.h"
#include "documents/format.h"
#include "documents/xhtml/xhtmldocument.h"

namespace documents {

HtmlBook::HtmlBook(const QByteArray& path)
{
    const QByteArray bytes = readFileBytes(path);
    // first() must not be asked for more bytes than there are, hence the qMin for short files.
    if (detectFormatOf(QByteArrayView(bytes).first(qMin<qsizetype>(bytes.size(), 4096))) !=
        Format::Html)
        throw DocumentError("not an HTML document: its root is not <html>");
    XhtmlDocument document = readXhtml(bytes);
    info_ = {document.title, document.language};
    blocks_ = std::move(document.blocks);
}

void HtmlBook::read(const BlockSink& sink) const
{
    for (const Block& block : blocks_)
        sink(block);
}

} // namespace documents
