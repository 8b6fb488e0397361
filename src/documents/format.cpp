/*
 * Decides a file's format from its first bytes and, when these show a zip archive but not its
 * kind, from the archive's entries. detectFormat does the file access and passes what it finds to
 * detectFormatOf, which decides from its arguments alone.
 */
#include "documents/format.h"

#include "documents/archive.h"
#include "documents/block.h"
#include "documents/epub/paths.h"

#include <QFile>
#include <QFileInfo>

namespace documents {

namespace {

Format fromZipEntries(const QStringList& entries, QByteArrayView mimetype)
{
    // A known mimetype outranks the entry names, which are looked at only when it settles nothing.
    if (const Format format = formatOfMimetype(mimetype); format != Format::PlainText)
        return format;
    if (epub::containerEntry(entries))
        return Format::Epub;
    if (entries.contains(QLatin1String("[Content_Types].xml")) &&
        entries.contains(QLatin1String("word/document.xml")))
        return Format::Docx;
    return Format::PlainText;
}

// A zip archive whose first bytes do not tell what it holds: its entries do.
bool entriesTell(QByteArrayView head)
{
    // An archive whose first bytes already name an EPUB or ODT gives false here, so detectFormat
    // does not open it as an archive.
    return isZipArchive(head) && formatOfHead(head) == Format::PlainText;
}

} // namespace

Format detectFormatOf(QByteArrayView head, const QStringList& zipEntries,
                      QByteArrayView zipMimetype)
{
    return entriesTell(head) ? fromZipEntries(zipEntries, zipMimetype) : formatOfHead(head);
}

Format detectFormat(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    // isFile comes first because opening a pipe could block.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return Format::PlainText;
    const QByteArray head = file.read(HeadBytes);
    file.close();
    if (!entriesTell(head))
        return formatOfHead(head);
    try {
        Archive archive(path);
        QByteArray mimetype;
        const QStringList names = archive.names();
        if (names.contains(QLatin1String("mimetype")))
            mimetype = archive.read(QStringLiteral("mimetype")).left(256);
        return detectFormatOf(head, names, mimetype);
    } catch (const DocumentError&) {
        // A zip archive that cannot be read holds no book that could be told apart.
        return Format::PlainText;
    }
}

} // namespace documents
