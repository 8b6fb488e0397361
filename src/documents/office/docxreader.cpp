#include "documents/office/officereaders.h"

#include "documents/archive.h"
#include "documents/office/docxstyles.h"
#include "documents/office/officepackage.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace documents {

namespace {

using office::isWord;

// Markup compatibility: one content written several ways, for readers of different ages.
constexpr QLatin1StringView CompatibilityNamespace{
    "http://schemas.openxmlformats.org/markup-compatibility/2006"};

const QString DocumentPart = QStringLiteral("word/document.xml");

// Each note's blocks, by its kind and id ("footnote:2").
using Notes = QHash<QString, QList<Block>>;

QString noteKey(QStringView kind, QStringView id)
{
    return kind.toString() + QLatin1Char(':') + id.toString();
}

// What makes a paragraph a heading, as its properties say.
struct ParagraphLook {
    QString style;
    std::optional<int> outlineLevel;
};

// Reads the paragraphs of one part: the document's body, or the notes of a notes part. A
// footnote's or endnote's paragraphs follow the body's paragraph that refers to them, the first
// time it does.
class PartReader {
public:
    PartReader(const office::DocxStyles& styles, const Notes* notes)
        : styles_(styles)
        , notes_(notes)
    {
    }

    // Returns whether the part had an element `container` (the document's body).
    bool read(const QByteArray& bytes, const QString& part, const BlockSink& sink,
              QStringView container)
    {
        QXmlStreamReader xml(bytes);
        office::ParagraphStack paragraphs(sink);
        bool found = false;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                found = found || isWord(xml, container);
                start(xml, paragraphs);
            } else if (token == QXmlStreamReader::EndElement) {
                end(xml, paragraphs);
            } else if (token == QXmlStreamReader::Characters && insideText_ &&
                       paragraphs.isOpen()) {
                paragraphs.append(xml.text());
            }
        }
        if (xml.hasError())
            office::failXml(xml, part);
        return found;
    }

    // The note whose paragraphs are being read, in a notes part.
    QString currentNote;

private:
    void start(QXmlStreamReader& xml, office::ParagraphStack& paragraphs)
    {
        if (xml.namespaceUri() == CompatibilityNamespace) {
            startAlternative(xml);
            return;
        }
        if (isWord(xml, u"p")) {
            paragraphs.open();
            looks_.append(ParagraphLook());
        } else if (isWord(xml, u"t")) {
            insideText_ = true;
        } else if (isWord(xml, u"del") || isWord(xml, u"moveFrom") || isWord(xml, u"delText") ||
                   isWord(xml, u"instrText") || isWord(xml, u"pPrChange") ||
                   isWord(xml, u"rPrChange")) {
            // Tracked deletions, text moved away, a field's code and what the look was
            // before an edit: none of it is in the document as it reads now.
            xml.skipCurrentElement();
        } else if (!paragraphs.isOpen()) {
            if (!notes_ && (isWord(xml, u"footnote") || isWord(xml, u"endnote")))
                startNote(xml);
        } else if (isWord(xml, u"tab") || isWord(xml, u"br") || isWord(xml, u"cr")) {
            paragraphs.appendBlank();
        } else if (isWord(xml, u"noBreakHyphen")) {
            paragraphs.append(u"-");
        } else if (isWord(xml, u"pStyle")) {
            looks_.last().style = office::ownAttribute(xml, QLatin1StringView("val")).toString();
        } else if (isWord(xml, u"outlineLvl")) {
            bool ok = false;
            const int level = office::ownAttribute(xml, QLatin1StringView("val")).toInt(&ok);
            if (ok)
                looks_.last().outlineLevel = level;
        } else if (notes_ &&
                   (isWord(xml, u"footnoteReference") || isWord(xml, u"endnoteReference"))) {
            const QString key =
                noteKey(xml.name().chopped(9), office::ownAttribute(xml, QLatin1StringView("id")));
            const auto note = notes_->constFind(key);
            if (note != notes_->constEnd() && !notesRead_.contains(key)) {
                notesRead_.insert(key);
                paragraphs.follow(*note);
            }
        }
    }

    void end(const QXmlStreamReader& xml, office::ParagraphStack& paragraphs)
    {
        if (isWord(xml, u"t")) {
            insideText_ = false;
        } else if (isWord(xml, u"p")) {
            const ParagraphLook look = looks_.takeLast();
            const int level = look.outlineLevel ? office::levelFromOutline(*look.outlineLevel)
                                                : styles_.headingLevel(look.style);
            paragraphs.close(level > 0 ? Block::Kind::Heading : Block::Kind::Paragraph, level);
        } else if (xml.namespaceUri() == CompatibilityNamespace &&
                   xml.name() == u"AlternateContent" && !alternatives_.isEmpty()) {
            alternatives_.removeLast();
        }
    }

    // A text box is written twice, for new readers and for old ones: the first branch is
    // read, the others not.
    void startAlternative(QXmlStreamReader& xml)
    {
        if (xml.name() == u"AlternateContent") {
            alternatives_.append(false);
        } else if ((xml.name() == u"Choice" || xml.name() == u"Fallback") &&
                   !alternatives_.isEmpty()) {
            if (alternatives_.last())
                xml.skipCurrentElement();
            alternatives_.last() = true;
        }
    }

    // The separators between the text and its notes are notes too, of a type of their own.
    void startNote(QXmlStreamReader& xml)
    {
        const QStringView type = office::ownAttribute(xml, QLatin1StringView("type"));
        if (!type.isEmpty() && type != u"normal") {
            xml.skipCurrentElement();
            return;
        }
        currentNote = noteKey(xml.name(), office::ownAttribute(xml, QLatin1StringView("id")));
    }

    const office::DocxStyles& styles_;
    const Notes* notes_;
    QSet<QString> notesRead_;
    QList<ParagraphLook> looks_;
    // For each markup-compatibility choice open, whether a branch of it was read.
    QList<bool> alternatives_;
    bool insideText_ = false;
};

void readNotes(Archive& archive, const QString& part, const office::DocxStyles& styles,
               Notes& notes)
{
    const std::optional<QByteArray> bytes = archive.readIfPresent(part);
    if (!bytes)
        return;
    PartReader reader(styles, nullptr);
    reader.read(
        *bytes, part, [&](const Block& block) { notes[reader.currentNote].append(block); },
        u"body");
}

} // namespace

void readDocx(const QByteArray& path, const BlockSink& sink)
{
    office::refuseCompoundFile(path, "DOCX");
    Archive archive(path);
    if (!archive.contains(DocumentPart))
        throw DocumentError("not a DOCX document: it has no word/document.xml");
    const std::optional<QByteArray> stylesPart =
        archive.readIfPresent(QStringLiteral("word/styles.xml"));
    const office::DocxStyles styles =
        stylesPart ? office::DocxStyles(*stylesPart) : office::DocxStyles();
    Notes notes;
    readNotes(archive, QStringLiteral("word/footnotes.xml"), styles, notes);
    readNotes(archive, QStringLiteral("word/endnotes.xml"), styles, notes);
    if (!PartReader(styles, &notes).read(archive.read(DocumentPart), DocumentPart, sink, u"body"))
        throw DocumentError("not a DOCX document: word/document.xml has no body");
}

} // namespace documents
