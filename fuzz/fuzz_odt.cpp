// Reads arbitrary bytes as an ODT, and its title: every failure a DocumentError, every block
// one the model allows (see officepackage.h for how the input is made into a file).

#include "officepackage.h"

#include "documents/office/officereaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray path = fuzzing::scratchPath("fuzz_odt");
    fuzzing::writeInput(path, data, size, {"content.xml", "META-INF/manifest.xml", "meta.xml"});
    try {
        documents::readOdt(path, fuzzing::checkBlock);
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
