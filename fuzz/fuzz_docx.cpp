// Reads arbitrary bytes as a DOCX, and its title (see officepackage.h for how the input is made
// into a file and what is checked).

#include "officepackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::readOfficeInput(".docx", data, size,
                             {"word/document.xml", "word/styles.xml", "word/footnotes.xml",
                              "word/endnotes.xml", "docProps/core.xml"},
                             documents::readDocx);
    return 0;
}
