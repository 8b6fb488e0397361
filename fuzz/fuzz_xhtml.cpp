// Reads arbitrary bytes as an XHTML or HTML document (as XML, or with the HTML parser when they
// are not well-formed), and cuts its blocks into lines: whatever the bytes, the reader ends
// with blocks or a DocumentError, and the lines pass the book's checks.

#include "booklinescheck.h"

#include "documents/xhtml/xhtmldocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    documents::XhtmlDocument document;
    try {
        document = documents::readXhtml(bytes);
    } catch (const documents::DocumentError& error) {
        FUZZ_CHECK(!error.protectedContent(), "a web page said to be locked");
        return 0;
    }
    documents::BookLineWriter writer(document.language);
    for (const documents::Block& block : document.blocks) {
        FUZZ_CHECK(!block.text.isEmpty() && block.text == block.text.simplified(),
                   "a block's text is empty or has blanks left");
        writer.add(block);
    }
    checkBookLines(writer.take());
    return 0;
}
