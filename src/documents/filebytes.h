#pragma once

#include <QByteArray>

namespace documents {

// The most a book kept in one file (HTML, FB2) may hold: far beyond any book's text, and what
// an EPUB's one entry may unpack to.
constexpr qint64 MostFileBytes = qint64(64) << 20;

// The file's bytes. Throws DocumentError when it cannot be read or holds more than
// MostFileBytes.
QByteArray readFileBytes(const QByteArray& path);

} // namespace documents
