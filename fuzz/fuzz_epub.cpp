// Reads arbitrary bytes as an EPUB. Bytes that begin as a zip archive are the file; any others
// are the entries of an archive made here, each beginning at a line "@@ name" (so that the
// search reaches the container, the package, the table of contents and the documents rather
// than the archive's checks). Whatever the bytes, the reader ends with blocks or a
// DocumentError, and the lines pass the book's checks.

#include "bookfile.h"
#include "booklinescheck.h"

#include "documents/epub/epubbook.h"

#include <zip.h>

namespace {

// The entries "@@ name\ncontent" as a zip archive at `path`.
void writeArchive(const QByteArray& path, QByteArrayView input)
{
    int code = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        std::abort();
    // The data must outlive zip_close, which is when libzip reads it.
    std::vector<QByteArray> contents;
    const QByteArray text = "\n" + input.toByteArray();
    constexpr QByteArrayView Marker("\n@@ ");
    for (qsizetype at = text.indexOf(Marker); at >= 0;) {
        const qsizetype nameStart = at + Marker.size();
        const qsizetype next = text.indexOf(Marker, nameStart);
        const QByteArray part = text.mid(nameStart, next < 0 ? -1 : next - nameStart);
        at = next;
        const qsizetype end = part.indexOf('\n');
        const QByteArray name = part.left(end < 0 ? part.size() : end);
        contents.push_back(end < 0 ? QByteArray() : part.mid(end + 1));
        zip_source_t* source =
            zip_source_buffer(archive, contents.back().constData(), contents.back().size(), 0);
        if (name.isEmpty() || zip_file_add(archive, name.constData(), source, ZIP_FL_OVERWRITE) < 0)
            zip_source_free(source);
    }
    if (zip_close(archive) != 0)
        zip_discard(archive);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    QByteArray path;
    if (input.startsWith("PK")) {
        path = writeBookFile(".epub", input);
    } else {
        path = bookFilePath(".epub");
        writeArchive(path, input);
    }
    try {
        documents::EpubBook book(path);
        documents::BookLineWriter writer(book.info().language);
        book.read([&](const documents::Block& block) { writer.add(block); });
        checkBookLines(writer.take());
    } catch (const documents::DocumentError&) {
    }
    return 0;
}
