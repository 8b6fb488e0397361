/*
 * Turns the XML of a book's bodies into blocks as it streams by. readBody drives the reader and
 * sends tags to startElement and endElement, which gather text in text_ and titleParts_; paragraph
 * and title make blocks of it, and pass sends these to the sink or, in a notes body, to
 * noteBlocks_. The stored notes outlive each readBody, so finish has to come after the last one.
 */
#include "documents/fb2/fb2body.h"

#include "documents/xhtml/bodywalker.h"

#include <QXmlStreamReader>

namespace documents {

namespace {

bool isParagraph(QStringView name)
{
    return name == u"p" || name == u"v" || name == u"subtitle" || name == u"text-author" ||
           name == u"td" || name == u"th";
}

// A heading's lines joined as one: "Capítulo 1" and "A partida" become "Capítulo 1. A partida".
QString joinTitle(const QStringList& parts)
{
    QString title;
    for (const QString& part : parts) {
        // A part that ends in punctuation gets just a space: "Who?" and "Me" become "Who? Me".
        if (!title.isEmpty())
            title += title.back().isPunct() ? u" " : u". ";
        title += part;
    }
    return title;
}

} // namespace

Fb2Body::Fb2Body(BlockSink sink)
    : sink_(std::move(sink))
{
}

void Fb2Body::readBody(QXmlStreamReader& xml)
{
    const QStringView name = xml.attributes().value(QStringLiteral("name"));
    notes_ = name == u"notes" || name == u"comments";
    sectionDepth_ = 0;
    // Counts the body's own open tag, so its end tag brings the depth to 0 and ends the loop
    // without reaching endElement.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            startElement(xml);
            // A skipped element (a note's mark) is read to its end by startElement.
            if (xml.isEndElement())
                --depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (depth > 0)
                endElement(xml.name());
            break;
        case QXmlStreamReader::Characters:
            if (collecting_ > 0)
                text_ += xml.text();
            break;
        default:
            break;
        }
    }
}

void Fb2Body::startElement(QXmlStreamReader& xml)
{
    const QStringView name = xml.name();
    if (name == u"section") {
        ++sectionDepth_;
    } else if (name == u"title") {
        inTitle_ = true;
        titleParts_.clear();
    } else if (isParagraph(name)) {
        // Paragraph elements can nest, as a p in a td: the outer one clears text_, the inner one
        // raises the count to 2, and the cell comes out as one block when the count is back at 0.
        if (collecting_++ == 0)
            text_.clear();
    } else if (name == u"image") {
        const QString alt = spokenText(xml.attributes().value(QStringLiteral("alt")));
        // Inside a paragraph or title the alt text is dropped, since a block of its own would cut
        // into the text being gathered.
        if (!alt.isEmpty() && collecting_ == 0 && !inTitle_)
            paragraph(alt);
    } else if (name == u"a" && xml.attributes().value(QStringLiteral("type")) == u"note") {
        xml.skipCurrentElement(); // the note's mark: the note is read with the notes
    } else if (name == u"binary") {
        xml.skipCurrentElement();
    }
}

void Fb2Body::endElement(QStringView name)
{
    if (name == u"section") {
        sectionDepth_ = qMax(0, sectionDepth_ - 1);
        if (!notePrefix_.isEmpty())
            paragraph({}); // a note that was all title
    } else if (name == u"title") {
        inTitle_ = false;
        title();
    } else if (isParagraph(name) && collecting_ > 0) {
        if (--collecting_ > 0)
            return;
        const QString text = spokenText(text_);
        text_.clear();
        if (text.isEmpty())
            return;
        if (inTitle_)
            titleParts_.append(text);
        else
            paragraph(text);
    }
}

void Fb2Body::paragraph(const QString& text)
{
    // Prefix "1" and text "See above" give "1 See above"; with an empty text the trim leaves "1".
    const QString said = notePrefix_.isEmpty() ? text : (notePrefix_ + u' ' + text).trimmed();
    pass({Block::Kind::Paragraph, 0, said});
    // Cleared so that the note's later paragraphs go without the number, and the section's end
    // does not say it again.
    notePrefix_.clear();
}

// Heading levels stay within 1 to 3: a body's own title, at depth 0, gets 1, and a section's at
// depth 5 gets 3.
void Fb2Body::title()
{
    const QString text = joinTitle(titleParts_);
    titleParts_.clear();
    if (text.isEmpty())
        return;
    // A note's title is its number or mark, said with its text.
    if (notes_ && sectionDepth_ > 0)
        notePrefix_ = text;
    else
        pass({Block::Kind::Heading, qBound(1, sectionDepth_, 3), text});
}

void Fb2Body::pass(const Block& block)
{
    if (notes_)
        noteBlocks_.push_back(block);
    else
        sink_(block);
}

void Fb2Body::finish()
{
    for (const Block& block : noteBlocks_)
        sink_(block);
    noteBlocks_.clear();
}

} // namespace documents
