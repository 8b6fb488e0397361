// Reads arbitrary bytes as an EPUB. Bytes that begin as a zip archive are the file; any others
// are the entries of an archive made here, each beginning at a line "@@ name" (so that the
// search reaches the container, the package, the table of contents and the documents rather
// than the archive's checks). Whatever the bytes, the reader ends with blocks or a
// DocumentError, and the lines pass the book's checks.

#include "archivefile.h"
#include "bookfile.h"
#include "booklinescheck.h"

#include "documents/epub/epubbook.h"

namespace {

// The entries "@@ name\ncontent" of the input.
std::vector<fuzzing::ArchiveEntry> entriesOf(QByteArrayView input)
{
    std::vector<fuzzing::ArchiveEntry> entries;
    const QByteArray text = "\n" + input.toByteArray();
    constexpr QByteArrayView Marker("\n@@ ");
    for (qsizetype at = text.indexOf(Marker); at >= 0;) {
        const qsizetype nameStart = at + Marker.size();
        const qsizetype next = text.indexOf(Marker, nameStart);
        const QByteArray part = text.mid(nameStart, next < 0 ? -1 : next - nameStart);
        at = next;
        const qsizetype end = part.indexOf('\n');
        entries.emplace_back(part.left(end < 0 ? part.size() : end),
                             end < 0 ? QByteArray() : part.mid(end + 1));
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    const QByteArray path = input.startsWith("PK")
                                ? fuzzing::writeScratchFile(".epub", input)
                                : fuzzing::writeScratchArchive(".epub", entriesOf(input));
    try {
        documents::EpubBook book(path);
        documents::BookLineWriter writer(book.info().language);
        book.read([&](const documents::Block& block) { writer.add(block); });
        checkBookLines(writer.take());
    } catch (const documents::DocumentError&) {
    }
    return 0;
}
