// Reads arbitrary bytes as an ODT, and its title (see officepackage.h for how the input is made
// into a file and what is checked).

#include "officepackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::readOfficeInput(".odt", data, size,
                             {"content.xml", "META-INF/manifest.xml", "meta.xml"},
                             documents::readOdt);
    return 0;
}
