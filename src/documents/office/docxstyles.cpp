/*
 * Works out which DOCX paragraph styles are headings, and of what level. The constructor collects
 * each style's name, parent and outline level; headingLevel then climbs from a style through its
 * basedOn parents until something settles the level. A level of 0 means no heading.
 */
#include "documents/office/docxstyles.h"

#include "documents/office/officepackage.h"

#include <QRegularExpression>

namespace documents::office {

namespace {

// A basedOn chain longer than this is a loop or a hostile file; no document needs it.
constexpr int MostBasedOnSteps = 16;

// The built-in heading styles by name or id, in English and as Portuguese Word writes them
// ("Título 1" shown, "Ttulo1" as its id).
int builtInLevel(const QString& nameOrId)
{
    // Anchored at both ends, so "Heading 1 Char" and "heading 10" do not match.
    static const QRegularExpression heading(QStringLiteral("^(?:heading|t[íi]?tulo)\\s*([1-9])$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression title(QStringLiteral("^(?:title|t[íi]?tulo)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = heading.match(nameOrId); match.hasMatch())
        return headingLevel(match.captured(1).toInt());
    return title.match(nameOrId).hasMatch() ? 1 : 0;
}

} // namespace

int levelFromOutline(int outlineLevel)
{
    // Outline levels count from 0: 0 becomes headingLevel(1) and 8 becomes headingLevel(9), while
    // 9, Word's body text, gives 0.
    return outlineLevel >= 0 && outlineLevel < 9 ? headingLevel(outlineLevel + 1) : 0;
}

DocxStyles::DocxStyles(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    // The paragraph style being read, null outside one. It points into styles_ and is dropped at
    // the style's end tag, before another id is added.
    Style* style = nullptr;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && isWord(xml, u"style")) {
            style = nullptr;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (isWord(xml, u"style")) {
            const QStringView type = ownAttribute(xml, QLatin1StringView("type"));
            const QString id = ownAttribute(xml, QLatin1StringView("styleId")).toString();
            style = type.isEmpty() || type == u"paragraph" ? &styles_[id] : nullptr;
        } else if (style && isWord(xml, u"name")) {
            style->name = ownAttribute(xml, QLatin1StringView("val")).toString();
        } else if (style && isWord(xml, u"basedOn")) {
            style->basedOn = ownAttribute(xml, QLatin1StringView("val")).toString();
        } else if (style && isWord(xml, u"outlineLvl")) {
            bool ok = false;
            const int level = ownAttribute(xml, QLatin1StringView("val")).toInt(&ok);
            if (ok)
                style->outlineLevel = level;
        } else if (isWord(xml, u"rPr") || isWord(xml, u"pPrChange")) {
            // If it were read on, an outlineLvl inside pPrChange would replace the style's current
            // one.
            xml.skipCurrentElement(); // a run's look, or the paragraph's look before an edit
        }
    }
    if (xml.hasError())
        failXml(xml, QStringLiteral("word/styles.xml"));
}

// The nearest style that tells wins. A "Chapter" with no outline level, based on "Heading2", says
// nothing by name or id, so the second step decides. An empty id gives 0 at once, and a loop of
// parents gives 0 when the steps run out.
int DocxStyles::headingLevel(const QString& styleId) const
{
    QString id = styleId;
    for (int step = 0; step < MostBasedOnSteps && !id.isEmpty(); ++step) {
        const auto found = styles_.constFind(id);
        // A style that was not defined can still be known by its id, as when the document has no
        // styles part.
        if (found == styles_.constEnd())
            return builtInLevel(id);
        // Comes before the name, so a style named "heading 1" with outline level 9 is no heading,
        // and its parents are not asked.
        if (found->outlineLevel)
            return levelFromOutline(*found->outlineLevel);
        if (const int level = qMax(builtInLevel(found->name), builtInLevel(id)))
            return level;
        id = found->basedOn;
    }
    return 0;
}

} // namespace documents::office
