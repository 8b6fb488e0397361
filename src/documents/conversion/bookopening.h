#pragma once

#include "posix/filedescriptor.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace documents {

// A book to convert: the file, open, and what the conversion program is to be told of it.
struct BookToConvert {
    posix::FileDescriptor file;
    QStringList arguments;
};

// The file at path open as a book to convert, when it is one: a regular file whose content is
// a book's (EPUB, PDF, DOCX, ODT, HTML, FB2), or any text file when LORVIK_LIVRO=1 asks for
// texts to be read as books. Nothing for a text file to read as text, or a file that cannot be
// opened, which reading it as text then reports. Opened once, so that what is told apart is the
// very file converted. Throws DocumentError for a file named as a book that is none.
std::optional<BookToConvert> openBook(const QByteArray& path);

} // namespace documents
