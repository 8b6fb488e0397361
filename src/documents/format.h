#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

namespace documents {

// What a file is, found from its content alone: a file's name says what it was meant to be,
// not what it is.
enum class Format {
    PlainText, // anything not recognised below: read as a text file, as always
    Pdf,
    Epub,
    Odt,
    Docx,
    Fb2,
    Html,
};

// How many of a file's first bytes tell its format.
inline constexpr qsizetype HeadBytes = 4096;

// What a file's first bytes alone tell of it (the first HeadBytes when there are as many):
// PDF, HTML, FB2, and an EPUB or ODT that stores its `mimetype` entry first, as their rules
// ask. A zip archive they do not tell is PlainText here: its entries tell (detectFormatOf).
Format formatOfHead(QByteArrayView head);
// Whether the bytes begin as a zip archive does.
bool isZipArchive(QByteArrayView head);
// The format a zip archive's `mimetype` entry names, PlainText for none known.
Format formatOfMimetype(QByteArrayView mimetype);

// The file's format, from its first bytes and, for a zip archive, its entries. A file that
// cannot be opened, or is not a regular file, is PlainText: the text reader reports why.
Format detectFormat(const QByteArray& path);

// The same from the file's first bytes (at least the first 4 KB when there are as many) and,
// for a zip archive, its entries' names and its `mimetype` entry's content (empty when none).
Format detectFormatOf(QByteArrayView head, const QStringList& zipEntries = {},
                      QByteArrayView zipMimetype = {});

} // namespace documents
