#pragma once

// What the DOCX and ODT targets share: the input made into a file (the bytes themselves, or a
// package of the parts the reader looks for, so that the XML is reached past the zip's checks),
// and the checks on every block a reader hands on.
//
// The first input byte steers: even, the rest is the file as it is; odd, the rest is cut at
// each 0xFF byte (which UTF-8 never holds) into the parts named, stored in a zip in order.

#include "check.h"

#include "documents/block.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace fuzzing {

inline QByteArray scratchPath(const char* target)
{
    const char* folder = std::getenv("TMPDIR");
    return QByteArray(folder ? folder : "/tmp") + '/' + target + '.' +
           QByteArray::number(qint64(getpid()));
}

inline void writeBytes(const QByteArray& path, const uint8_t* data, size_t size)
{
    QFile file(QFile::decodeName(path));
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write %s",
               path.constData());
    FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
               "short write to %s", path.constData());
}

inline void writePackage(const QByteArray& path, const uint8_t* data, size_t size,
                         const std::vector<const char*>& parts)
{
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    FUZZ_CHECK(archive, "cannot make the package %s", path.constData());
    const QList<QByteArray> pieces =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)).split('\xff');
    for (size_t i = 0; i < parts.size() && i < size_t(pieces.size()); ++i) {
        zip_source_t* source = zip_source_buffer(archive, pieces[qsizetype(i)].constData(),
                                                 pieces[qsizetype(i)].size(), 0);
        const zip_int64_t index = zip_file_add(archive, parts[i], source, ZIP_FL_OVERWRITE);
        FUZZ_CHECK(index >= 0, "cannot add %s", parts[i]);
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    FUZZ_CHECK(zip_close(archive) == 0, "cannot write the package %s", path.constData());
}

// The file the input stands for, at `path`.
inline void writeInput(const QByteArray& path, const uint8_t* data, size_t size,
                       const std::vector<const char*>& parts)
{
    if (size > 0 && (data[0] & 1))
        writePackage(path, data + 1, size - 1, parts);
    else
        writeBytes(path, size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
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

} // namespace fuzzing
