#pragma once

#include <QByteArray>

namespace documents {

class BodyWalker;

// Parses HTML as browsers take it, with libxml2's HTML parser, and walks its elements and
// texts in document order. Nothing is fetched, no entity is loaded. Throws DocumentError when
// nothing can be made of the bytes.
void walkHtml(const QByteArray& bytes, BodyWalker& walker);

} // namespace documents
