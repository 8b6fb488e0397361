/*
 * Reads a book's table of contents into titles and the archive paths they lead to. Both readers
 * make one pass over the XML, using flags to tell whether they are inside the part that counts,
 * and pass what they find to addEntry. An XML error ends the loop as the document's end does, so
 * the entries gathered up to there are still returned.
 */
#include "documents/epub/navigation.h"

#include "documents/epub/paths.h"
#include "documents/xhtml/bodywalker.h"

#include <QXmlStreamReader>

namespace documents::epub {

namespace {

const QString OpsNamespace = QStringLiteral("http://www.idpf.org/2007/ops");

bool isTableOfContents(const QXmlStreamAttributes& attributes)
{
    // Either attribute may hold several words, so both are joined and split once. Whole words are
    // compared: "toc-brief" is not "toc".
    const QString types = attributes.value(OpsNamespace, QStringLiteral("type")).toString() + u' ' +
                          attributes.value(QStringLiteral("role")).toString();
    const QStringList tokens = types.split(u' ', Qt::SkipEmptyParts);
    return tokens.contains(QLatin1String("toc")) || tokens.contains(QLatin1String("doc-toc"));
}

// An entry lacking a title or a target is dropped, as it could label no document.
void addEntry(std::vector<TocEntry>& entries, const QString& title, const QString& path)
{
    const QString spoken = spokenText(title);
    if (!spoken.isEmpty() && !path.isEmpty())
        entries.push_back({spoken, path});
}

} // namespace

std::vector<TocEntry> readNavigation(const QByteArray& bytes, const QString& navigationPath)
{
    QXmlStreamReader xml(bytes);
    std::vector<TocEntry> entries;
    // Without a nav marked as the table of contents, the document's first nav stands for it.
    std::vector<TocEntry> firstNav;
    // Only the outermost nav sets the flags, and only its end clears them; a nav nested inside
    // belongs to it.
    int navDepth = 0;
    bool inToc = false;
    bool inFirst = false;
    bool seenNav = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"nav" && navDepth > 0) {
            if (--navDepth == 0)
                inToc = inFirst = false;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"nav") {
            if (navDepth++ == 0) {
                inToc = isTableOfContents(xml.attributes());
                inFirst = !seenNav;
                seenNav = true;
            }
        } else if (xml.name() == u"a" && (inToc || inFirst)) {
            // The href has to be taken first: readElementText moves the reader to the closing tag,
            // where the attributes are gone.
            const QString path = resolveReference(
                navigationPath, xml.attributes().value(QStringLiteral("href")).toString());
            const QString title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            addEntry(inToc ? entries : firstNav, title, path);
        }
    }
    // A marked table of contents that gave no usable entry counts as missing too.
    return entries.empty() ? firstNav : entries;
}

std::vector<TocEntry> readNcx(const QByteArray& bytes, const QString& ncxPath)
{
    QXmlStreamReader xml(bytes);
    std::vector<TocEntry> entries;
    QString title;
    // Labels outside the navMap, such as the book's own title, are not entries.
    bool inNavMap = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"navMap")
            inNavMap = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"navMap") {
            inNavMap = true;
        } else if (inNavMap && name == u"navPoint") {
            // The title is carried from a navPoint's text to its content. Clearing it here keeps a
            // navPoint without a label from taking the title of the one before.
            title.clear();
        } else if (inNavMap && name == u"text") {
            title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (inNavMap && name == u"content") {
            addEntry(entries, title,
                     resolveReference(ncxPath,
                                      xml.attributes().value(QStringLiteral("src")).toString()));
        }
    }
    return entries;
}

} // namespace documents::epub
