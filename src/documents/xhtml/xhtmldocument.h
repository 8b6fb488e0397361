#pragma once

#include "documents/block.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace documents {

// An XHTML or HTML document's text, read whole.
struct XhtmlDocument {
    std::vector<Block> blocks;
    QString title;    // its head's title
    QString language; // its root's lang or xml:lang
};

// Reads an XHTML document as XML, or, when it is not well-formed (HTML as browsers take it:
// unclosed paragraphs, <br>, &nbsp;), with an HTML parser. Nothing outside the bytes is ever
// fetched or read. A document whose own entities expand beyond a few kilobytes ("billion
// laughs") or that no parser can read throws DocumentError.
XhtmlDocument readXhtml(const QByteArray& bytes);

} // namespace documents
