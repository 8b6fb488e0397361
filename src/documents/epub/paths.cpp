/*
 * Works out entry paths inside an EPUB archive by string handling alone. resolveReference looks
 * nothing up, so its result may name an entry the archive does not have.
 */
#include "documents/epub/paths.h"

#include <QDir>
#include <QUrl>

namespace documents::epub {

QString folderOf(const QString& entry)
{
    // Without a slash lastIndexOf gives -1, so left(0) yields the empty top folder.
    return entry.left(entry.lastIndexOf(u'/') + 1);
}

QString resolveReference(const QString& from, const QString& reference)
{
    QString path = reference.trimmed();
    path.truncate(path.indexOf(u'#') < 0 ? path.size() : path.indexOf(u'#'));
    if (path.isEmpty() || path.contains(QLatin1String("://")) || path.startsWith(u'/'))
        return {};
    // Decoded after the cut at '#', so an escaped "%23" stays in the file name.
    path = QUrl::fromPercentEncoding(path.toUtf8());
    const QString resolved = QDir::cleanPath(folderOf(from) + path);
    // cleanPath folds inner "..", so one left in front climbs out of the archive: "../../a" from
    // "OEBPS/nav.xhtml" becomes "../a".
    if (resolved.startsWith(QLatin1String("../")) || resolved == QLatin1String(".."))
        return {};
    return resolved;
}

std::optional<QString> containerEntry(const QStringList& names)
{
    const QString container = QStringLiteral("META-INF/container.xml");
    if (names.contains(container))
        return container;
    for (const QString& name : names)
        if (name.endsWith(u'/' + container) && name.count(u'/') == 2)
            return name;
    return std::nullopt;
}

} // namespace documents::epub
