// Reads arbitrary bytes as a FictionBook: whatever the bytes, the reader ends with blocks or a
// DocumentError, never says they are locked, and the lines pass the book's checks.

#include "bookfile.h"
#include "booklinescheck.h"

#include "documents/fb2/fb2book.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray path =
        fuzzing::writeScratchFile(".fb2", QByteArrayView(data, qsizetype(size)));
    try {
        const documents::Fb2Book book(path);
        documents::BookLineWriter writer(book.info().language);
        book.read([&](const documents::Block& block) { writer.add(block); });
        checkBookLines(writer.take());
    } catch (const documents::DocumentError& error) {
        FUZZ_CHECK(!error.protectedContent(), "a FictionBook said to be locked");
    }
    return 0;
}
