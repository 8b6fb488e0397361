/*
 * Loads a FictionBook whole and parses it in two passes. The constructor checks the root and takes
 * the title and language; read starts again from the kept bytes and feeds each body to one
 * Fb2Body, whose notes it releases at the end. XML that breaks after the first body's start tag is
 * therefore reported by read, not by the constructor.
 */
#include "documents/fb2/fb2book.h"

#include "documents/fb2/fb2body.h"
#include "documents/filebytes.h"
#include "documents/xhtml/bodywalker.h"

#include <QXmlStreamReader>

namespace documents {

namespace {

[[noreturn]] void fail(const QXmlStreamReader& xml)
{
    throw DocumentError("the FictionBook cannot be read: " + xml.errorString().toStdString());
}

} // namespace

Fb2Book::Fb2Book(const QByteArray& path)
    : bytes_(readFileBytes(path))
{
    QXmlStreamReader xml(bytes_);
    if (!xml.readNextStartElement() || xml.name() != u"FictionBook") {
        // Broken XML also ends up here, and the parser's own message tells more than a wrong root
        // would.
        if (xml.hasError())
            fail(xml);
        throw DocumentError("not a FictionBook: its root is not <FictionBook>");
    }
    // Other parts of the description, such as src-title-info, use the same element names, so these
    // count just inside title-info.
    bool inTitleInfo = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"title-info")
            inTitleInfo = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"body")
            break;
        if (xml.name() == u"title-info")
            inTitleInfo = true;
        else if (inTitleInfo && xml.name() == u"book-title")
            info_.title = spokenText(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        else if (inTitleInfo && xml.name() == u"lang")
            info_.language = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    }
    if (xml.hasError())
        fail(xml);
}

void Fb2Book::read(const BlockSink& sink) const
{
    QXmlStreamReader xml(bytes_);
    Fb2Body body(sink);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"description" || name == u"binary")
            xml.skipCurrentElement(); // the catalogue's record, and the images' bytes
        else if (name == u"body")
            body.readBody(xml);
    }
    // An error ends the loops as the document's end does. Blocks of the main text have been handed
    // on by then, but the notes are not.
    if (xml.hasError())
        fail(xml);
    body.finish();
}

} // namespace documents
