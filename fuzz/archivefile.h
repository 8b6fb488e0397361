#pragma once

// The fuzz input as a zip archive made here, for the readers of packages: the entries are cut
// from the input, so that the search reaches the documents inside rather than the archive's
// checks. Entries are stored, not compressed, so that the input's bytes are the entries' own.

#include "bookfile.h"
#include "check.h"

#include <QByteArray>

#include <utility>
#include <vector>
#include <zip.h>

namespace fuzzing {

// A name and its content.
using ArchiveEntry = std::pair<QByteArray, QByteArray>;

// The entries, in order, as an archive in the scratch folder; a later entry of the same name
// takes an earlier one's place, and an entry libzip will not name (an empty name, say) is
// left out.
inline QByteArray writeScratchArchive(const char* suffix, const std::vector<ArchiveEntry>& entries)
{
    const QByteArray path = scratchPath(suffix);
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    FUZZ_CHECK(archive, "cannot make the archive %s", path.constData());
    // libzip reads the entries' data at zip_close: `entries` outlives it.
    for (const auto& [name, content] : entries) {
        zip_source_t* source = zip_source_buffer(archive, content.constData(), content.size(), 0);
        const zip_int64_t index =
            name.isEmpty() ? -1 : zip_file_add(archive, name.constData(), source, ZIP_FL_OVERWRITE);
        if (index < 0)
            zip_source_free(source);
        else
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    FUZZ_CHECK(zip_close(archive) == 0, "cannot write the archive %s", path.constData());
    return path;
}

} // namespace fuzzing
