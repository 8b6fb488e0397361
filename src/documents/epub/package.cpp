/*
 * Reads the two files that say how an EPUB is put together. readContainer gives the package's
 * path, and readPackage turns that package into a title, a language, a spine and the paths of its
 * tables of contents. The package is read in one pass that only collects; ids are resolved
 * afterwards, so the order of its sections does not matter. Failures are thrown as DocumentError.
 */
#include "documents/epub/package.h"

#include "documents/block.h"
#include "documents/epub/paths.h"
#include "documents/xhtml/bodywalker.h"

#include <QHash>
#include <QXmlStreamReader>

namespace documents::epub {

namespace {

const QString DublinCore = QStringLiteral("http://purl.org/dc/elements/1.1/");

[[noreturn]] void failXml(const QXmlStreamReader& xml, const char* what)
{
    throw DocumentError(std::string(what) + " cannot be read: " + xml.errorString().toStdString());
}

// A manifest entry, with its path already resolved against the package's own.
struct ManifestItem {
    QString path;
    QString mediaType;
    QStringList properties;
};

} // namespace

// The first rootfile that has a path and is not declared as another type wins, so a PDF rendition
// listed before the package is passed over. Returning at once means that broken XML after it does
// not matter.
QString readContainer(const QByteArray& container)
{
    QXmlStreamReader xml(container);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"rootfile")
            continue;
        const QString path = xml.attributes().value(QStringLiteral("full-path")).toString();
        const QString type = xml.attributes().value(QStringLiteral("media-type")).toString();
        if (!path.isEmpty() && (type.isEmpty() || type == u"application/oebps-package+xml"))
            return path;
    }
    if (xml.hasError())
        failXml(xml, "the EPUB container");
    throw DocumentError("the EPUB container names no package");
}

Package readPackage(const QByteArray& bytes, const QString& packagePath)
{
    QXmlStreamReader xml(bytes);
    // The first title and the first language with any text are kept: later ones are read only
    // while the field is still empty.
    Package package;
    QHash<QString, ManifestItem> manifest;
    struct Reference {
        QString id;
        bool linear;
    };
    std::vector<Reference> order;
    QString ncxId;
    bool isPackage = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        // This view holds only until the reader moves on, and readElementText moves it, so each
        // branch compares the name before reading any text.
        const QStringView name = xml.name();
        if (name == u"package") {
            isPackage = true;
        } else if (xml.namespaceUri() == DublinCore && name == u"title" &&
                   package.title.isEmpty()) {
            package.title = spokenText(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (xml.namespaceUri() == DublinCore && name == u"language" &&
                   package.language.isEmpty()) {
            package.language =
                xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (name == u"item") {
            const QString href = attributes.value(QStringLiteral("href")).toString();
            // An id given twice keeps its last item, as insert replaces the earlier one.
            manifest.insert(attributes.value(QStringLiteral("id")).toString(),
                            {resolveReference(packagePath, href),
                             attributes.value(QStringLiteral("media-type")).toString(),
                             attributes.value(QStringLiteral("properties"))
                                 .toString()
                                 .split(u' ', Qt::SkipEmptyParts)});
        } else if (name == u"spine") {
            ncxId = attributes.value(QStringLiteral("toc")).toString();
        } else if (name == u"itemref") {
            // Anything but "no" counts as linear, a missing attribute included.
            order.push_back({attributes.value(QStringLiteral("idref")).toString(),
                             attributes.value(QStringLiteral("linear")) != u"no"});
        }
    }
    // A package cut short is refused even when its spine was already read, since part of the book
    // could be missing unnoticed.
    if (xml.hasError())
        failXml(xml, "the EPUB package");
    // Well-formed XML of another kind gets this far without an error, so the package element
    // itself has to have been seen.
    if (!isPackage)
        throw DocumentError("the EPUB package is not an OPF package");
    // A reference to an unknown id, or to an item without a path, is left out. The rest keep their
    // order, and an item named twice appears twice.
    for (const Reference& reference : order) {
        const auto item = manifest.constFind(reference.id);
        if (item != manifest.constEnd() && !item->path.isEmpty())
            package.spine.push_back({item->path, item->mediaType, reference.linear});
    }
    for (const ManifestItem& item : std::as_const(manifest)) {
        if (item.properties.contains(QLatin1String("nav")))
            package.navigationPath = item.path;
    }
    // The item named by the spine's toc attribute comes first; the media type is searched only
    // when that gave no path.
    if (const auto ncx = manifest.constFind(ncxId); ncx != manifest.constEnd())
        package.ncxPath = ncx->path;
    for (const ManifestItem& item : std::as_const(manifest))
        if (package.ncxPath.isEmpty() && item.mediaType == u"application/x-dtbncx+xml")
            package.ncxPath = item.path;
    return package;
}

} // namespace documents::epub
