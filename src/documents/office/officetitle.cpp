/*
 * Finds a document's title by trying the DOCX properties part and then the ODT one, and reading
 * the first that the archive has. The part found decides alone: when it holds no title, the other
 * is not tried. Compound files and encrypted parts are refused before any XML is parsed.
 */
#include "documents/office/officereaders.h"

#include "documents/archive.h"
#include "documents/office/officepackage.h"

namespace documents {

namespace {

constexpr QLatin1StringView DublinCoreNamespace{"http://purl.org/dc/elements/1.1/"};

// The first dc:title of a properties part.
std::optional<QString> titleIn(const QByteArray& bytes, const QString& part)
{
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"title" &&
            xml.namespaceUri() == DublinCoreNamespace) {
            // Child elements' text is taken in, as the default would raise an error on markup
            // inside the title.
            const QString title =
                xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
            // Leaves the loop for the check below, which throws.
            if (xml.hasError())
                break;
            // An empty first title ends the search too; later ones are not looked at.
            return title.isEmpty() ? std::nullopt : std::optional(title);
        }
    }
    if (xml.hasError())
        office::failXml(xml, part);
    return std::nullopt;
}

} // namespace

std::optional<QString> officeTitle(const QByteArray& path)
{
    // Must come before the archive is opened, so that a password-protected DOCX is reported as
    // protected and not as a bad zip.
    office::refuseCompoundFile(path, "DOCX or ODT");
    Archive archive(path);
    for (const QString& part : {QStringLiteral("docProps/core.xml"), QStringLiteral("meta.xml")}) {
        if (!archive.contains(part))
            continue;
        // An encrypted package may keep its properties for the password too.
        if (office::encryptedEntries(archive).contains(part))
            throw DocumentError("a password-protected ODT document", true);
        return titleIn(archive.read(part), part);
    }
    // Reached only when neither properties part is there: a document without them merely has no
    // title, while a package without a main part is refused.
    if (!archive.contains(QStringLiteral("word/document.xml")) &&
        !archive.contains(QStringLiteral("content.xml")))
        throw DocumentError("neither a DOCX nor an ODT document");
    return std::nullopt;
}

} // namespace documents
