#pragma once

// The DOCX and ODT targets: the input made into a file (the bytes themselves, or a package of
// the parts the reader looks for, so that the XML is reached past the zip's checks), read by
// the format's reader and for its title, with the checks on every block a reader hands on.
//
// The first input byte steers: even, the rest is the file as it is; odd, the rest is cut at
// each 0xFF byte (which UTF-8 never holds) into the parts named, stored in a zip in order.

#include "archivefile.h"
#include "bookfile.h"
#include "check.h"

#include "documents/block.h"
#include "documents/office/officereaders.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace fuzzing {

// The file the input stands for, in the scratch folder.
inline QByteArray writeOfficeInput(const char* suffix, const uint8_t* data, size_t size,
                                   const std::vector<const char*>& parts)
{
    const QByteArrayView rest(data + (size > 0 ? 1 : 0), qsizetype(size > 0 ? size - 1 : 0));
    if (size == 0 || !(data[0] & 1))
        return writeScratchFile(suffix, rest);
    const QList<QByteArray> pieces = rest.toByteArray().split('\xff');
    std::vector<ArchiveEntry> entries;
    for (size_t i = 0; i < parts.size() && i < size_t(pieces.size()); ++i)
        entries.emplace_back(parts[i], pieces[qsizetype(i)]);
    return writeScratchArchive(suffix, entries);
}

// A block as the model promises it: text spoken as is, blanks collapsed and trimmed, never
// empty; a heading at level 1 to 3, a paragraph at 0.
inline void checkBlock(const documents::Block& block)
{
    const QByteArray text = block.text.toUtf8();
    FUZZ_CHECK(!block.text.isEmpty(), "an empty block");
    FUZZ_CHECK(block.text == block.text.simplified(), "blanks left in \"%s\"", text.constData());
    if (block.kind == documents::Block::Kind::Heading)
        FUZZ_CHECK(block.level >= 1 && block.level <= 3, "heading level %d", block.level);
    else
        FUZZ_CHECK(block.level == 0, "paragraph level %d", block.level);
}

// Reads the input with the format's reader, and its title: every failure a DocumentError,
// every block one the model allows, a title never empty nor with blanks left.
inline void readOfficeInput(const char* suffix, const uint8_t* data, size_t size,
                            const std::vector<const char*>& parts,
                            void (*read)(const QByteArray&, const documents::BlockSink&))
{
    const QByteArray path = writeOfficeInput(suffix, data, size, parts);
    try {
        read(path, checkBlock);
    } catch (const documents::DocumentError&) {
    }
    try {
        if (const std::optional<QString> title = documents::officeTitle(path))
            FUZZ_CHECK(!title->isEmpty() && *title == title->simplified(), "title \"%s\"",
                       title->toUtf8().constData());
    } catch (const documents::DocumentError&) {
    }
}

} // namespace fuzzing
