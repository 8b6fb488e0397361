/*
 * Sorts out files that are no zip package by their first bytes, gathers the entries an
 * OpenDocument manifest marks as encrypted, and puts nested paragraphs into reading order.
 * ParagraphStack keeps the open paragraphs as a stack: an inner one's finished blocks wait on the
 * paragraph around it, and the sink hears them only when the outermost closes. A close() needs an
 * earlier open() to match, innermost first. Failures are thrown as DocumentError.
 */
#include "documents/office/officepackage.h"

#include "documents/archive.h"

#include <QFile>

#include <utility>

namespace documents::office {

namespace {

constexpr QLatin1StringView ManifestNamespace{"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"};
constexpr char CompoundFileSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr qint64 ChunkBytes = qint64(1) << 20;

// The stream an encrypted Office document's package is in, named as a compound file's
// directory names streams: UTF-16, little-endian.
QByteArray encryptedPackageName()
{
    const QString name = QStringLiteral("EncryptedPackage");
    // Two bytes a character, so 16 characters give 32 bytes. They are copied, so the result
    // outlives `name`.
    return QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
}

// Whether the compound file names the stream anywhere; the directory's sectors may lie
// anywhere in the file, so it is read through, a chunk at a time.
bool namesEncryptedPackage(QFile& file)
{
    const QByteArray name = encryptedPackageName();
    QByteArray tail;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(ChunkBytes);
        // A failed read also gives nothing and may leave atEnd() false; without this the loop
        // might not end.
        if (chunk.isEmpty())
            break;
        const QByteArray window = tail + chunk;
        if (window.contains(name))
            return true;
        // One byte less than the name, 31 of 32, is carried over, so a name cut by a chunk's end
        // stands whole in the next window.
        tail = window.right(name.size() - 1);
    }
    return false;
}

} // namespace

void refuseCompoundFile(const QByteArray& path, const char* format)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        throw DocumentError("cannot open the file: " + file.errorString().toStdString());
    // The explicit 8 leaves out the literal's closing zero. A shorter file gives fewer bytes,
    // compares unequal and passes.
    if (file.read(8) != QByteArray(CompoundFileSignature, 8))
        return;
    if (namesEncryptedPackage(file))
        throw DocumentError(std::string("a password-protected ") + format + " document", true);
    throw DocumentError(std::string("an older binary office document, not ") + format);
}

QSet<QString> encryptedEntries(Archive& archive)
{
    const QString part = QStringLiteral("META-INF/manifest.xml");
    const std::optional<QByteArray> manifest = archive.readIfPresent(part);
    if (!manifest)
        return {};
    QSet<QString> encrypted;
    QXmlStreamReader xml(*manifest);
    QString entry;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.namespaceUri() != ManifestNamespace)
            continue;
        // An encryption-data element stands inside its file-entry, so the path last seen is the
        // one it speaks of.
        if (xml.name() == u"file-entry")
            entry = ownAttribute(xml, QLatin1StringView("full-path")).toString();
        else if (xml.name() == u"encryption-data")
            encrypted.insert(entry);
    }
    // An error ends the loop just as the document's end does, so only this check keeps a partial
    // set from being returned.
    if (xml.hasError())
        failXml(xml, part);
    return encrypted;
}

void failXml(const QXmlStreamReader& xml, const QString& part)
{
    throw DocumentError(QStringLiteral("%1 is damaged (line %2, column %3): %4")
                            .arg(part)
                            .arg(xml.lineNumber())
                            .arg(xml.columnNumber())
                            .arg(xml.errorString())
                            .toStdString());
}

ParagraphStack::ParagraphStack(BlockSink sink)
    : sink_(std::move(sink))
{
}

void ParagraphStack::open()
{
    if (open_.size() < MostNesting)
        open_.append(Open());
    else
        ++joined_;
}

void ParagraphStack::close(Block::Kind kind, int level)
{
    // Joined paragraphs are the innermost, so they end first. With 18 nested, 16 are on the stack
    // and joined_ is 2: the first two closes only add a blank, which keeps the words apart, and
    // their kind and level are not used.
    if (joined_ > 0) {
        --joined_;
        appendBlank();
        return;
    }
    // Taken off before its blocks are handed on, so that hand() sees the outer paragraph, or an
    // empty stack, and not this one.
    Open done = open_.takeLast();
    QList<Block> blocks;
    blocks.reserve(done.after.size() + 1);
    const QString text = done.text.simplified();
    if (!text.isEmpty())
        blocks.append({kind, kind == Block::Kind::Heading ? level : 0, text});
    blocks += std::move(done.after);
    for (const Block& block : std::as_const(blocks))
        hand(block);
}

void ParagraphStack::hand(const Block& block)
{
    if (open_.isEmpty())
        sink_(block);
    else
        open_.last().after.append(block);
}

} // namespace documents::office
