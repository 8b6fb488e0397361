// Reads arbitrary bytes as a DOCX, and its title: every failure a DocumentError, every block
// one the model allows (see officepackage.h for how the input is made into a file).

#include "officepackage.h"

#include "documents/office/officereaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray path = fuzzing::scratchPath("fuzz_docx");
    fuzzing::writeInput(path, data, size,
                        {"word/document.xml", "word/styles.xml", "word/footnotes.xml",
                         "word/endnotes.xml", "docProps/core.xml"});
    try {
        documents::readDocx(path, fuzzing::checkBlock);
    } catch (const documents::DocumentError&) {
    }
    try {
        if (const std::optional<QString> title = documents::officeTitle(path))
            FUZZ_CHECK(!title->isEmpty() && *title == title->simplified(), "title \"%s\"",
                       title->toUtf8().constData());
    } catch (const documents::DocumentError&) {
    }
    return 0;
}
