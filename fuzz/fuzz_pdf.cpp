// Reads arbitrary bytes as a PDF, by one worker and by two: whatever the bytes, the reader ends
// with blocks or a DocumentError, and the lines pass the book's checks.

#include "bookfile.h"
#include "booklinescheck.h"

#include "documents/pdf/pdfreader.h"
#include "documents/sentences/booklines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray path =
        fuzzing::writeScratchFile(".pdf", QByteArrayView(data, qsizetype(size)));
    for (int workers : {1, 2}) {
        try {
            documents::BookLineWriter writer;
            documents::readPdf(
                path, [&](const documents::Block& block) { writer.add(block); }, workers);
            checkBookLines(writer.take());
        } catch (const documents::DocumentError&) {
        }
    }
    return 0;
}
