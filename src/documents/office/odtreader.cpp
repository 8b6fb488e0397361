#include "documents/office/officereaders.h"

#include "documents/archive.h"
#include "documents/office/officepackage.h"

#include <QSet>

namespace documents {

namespace {

constexpr QLatin1StringView TextNamespace{"urn:oasis:names:tc:opendocument:xmlns:text:1.0"};
constexpr QLatin1StringView OfficeNamespace{"urn:oasis:names:tc:opendocument:xmlns:office:1.0"};
constexpr QLatin1StringView StyleNamespace{"urn:oasis:names:tc:opendocument:xmlns:style:1.0"};
constexpr QLatin1StringView SvgNamespace{
    "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"};

const QString ContentPart = QStringLiteral("content.xml");
// The paragraph style a document's title is written in (pandoc's and LibreOffice's).
const QString TitleStyle = QStringLiteral("Title");

bool isText(const QXmlStreamReader& xml, QStringView name)
{
    return xml.name() == name && xml.namespaceUri() == TextNamespace;
}

bool isOffice(const QXmlStreamReader& xml, QStringView name)
{
    return xml.name() == name && xml.namespaceUri() == OfficeNamespace;
}

// Reads content.xml's text body. A note's body and a text box's paragraphs are written inside
// the paragraph they belong to and are heard after it.
class ContentReader {
public:
    explicit ContentReader(const BlockSink& sink)
        : paragraphs_(sink)
    {
    }

    // Returns whether there was a text body (a spreadsheet's content has none).
    bool read(const QByteArray& bytes)
    {
        QXmlStreamReader xml(bytes);
        bool found = false;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (isOffice(xml, u"text"))
                    found = insideBody_ = true;
                else if (insideBody_)
                    start(xml);
                else if (xml.name() == u"style" && xml.namespaceUri() == StyleNamespace)
                    noteStyle(xml);
            } else if (token == QXmlStreamReader::EndElement) {
                if (isOffice(xml, u"text"))
                    insideBody_ = false;
                else if (insideBody_)
                    end(xml);
            } else if (token == QXmlStreamReader::Characters && paragraphs_.isOpen()) {
                paragraphs_.append(xml.text());
            }
        }
        if (xml.hasError())
            office::failXml(xml, ContentPart);
        return found;
    }

private:
    struct Look {
        Block::Kind kind;
        int level;
    };

    void start(QXmlStreamReader& xml)
    {
        if (isText(xml, u"tracked-changes") || isText(xml, u"note-citation") ||
            isOffice(xml, u"annotation") ||
            (xml.namespaceUri() == SvgNamespace &&
             (xml.name() == u"title" || xml.name() == u"desc"))) {
            // Deleted text kept for the changes' record, a note's mark, a comment, and an
            // image's own title and description, which are not the paragraph's words.
            xml.skipCurrentElement();
        } else if (isText(xml, u"h")) {
            bool ok = false;
            const int level = xml.attributes()
                                  .value(TextNamespace, QLatin1StringView("outline-level"))
                                  .toInt(&ok);
            paragraphs_.open();
            looks_.append({Block::Kind::Heading, office::headingLevel(ok ? level : 1)});
        } else if (isText(xml, u"p")) {
            const QString style =
                xml.attributes().value(TextNamespace, QLatin1StringView("style-name")).toString();
            const bool title = style == TitleStyle || titleStyles_.contains(style);
            paragraphs_.open();
            looks_.append(title ? Look{Block::Kind::Heading, 1} : Look{Block::Kind::Paragraph, 0});
        } else if (paragraphs_.isOpen() &&
                   (isText(xml, u"s") || isText(xml, u"tab") || isText(xml, u"line-break"))) {
            paragraphs_.appendBlank();
        }
    }

    void end(const QXmlStreamReader& xml)
    {
        if (isText(xml, u"h") || isText(xml, u"p")) {
            const Look look = looks_.takeLast();
            paragraphs_.close(look.kind, look.level);
        }
    }

    // A paragraph's own look is written as an automatic style based on the one it was given.
    void noteStyle(const QXmlStreamReader& xml)
    {
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.value(StyleNamespace, QLatin1StringView("parent-style-name")) == TitleStyle)
            titleStyles_.insert(
                attributes.value(StyleNamespace, QLatin1StringView("name")).toString());
    }

    office::ParagraphStack paragraphs_;
    QList<Look> looks_;
    QSet<QString> titleStyles_;
    bool insideBody_ = false;
};

} // namespace

void readOdt(const QByteArray& path, const BlockSink& sink)
{
    office::refuseCompoundFile(path, "ODT");
    Archive archive(path);
    if (!archive.contains(ContentPart))
        throw DocumentError("not an ODT document: it has no content.xml");
    if (office::encryptedEntries(archive).contains(ContentPart))
        throw DocumentError("a password-protected ODT document", true);
    if (!ContentReader(sink).read(archive.read(ContentPart)))
        throw DocumentError("not an ODT document: content.xml has no text body");
}

} // namespace documents
