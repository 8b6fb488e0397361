#pragma once

#include "text/textlines.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace gravar {

// What is spoken: a text file's lines as lorvik reads them, or a book's (EPUB, PDF, DOCX,
// ODT, HTML, FB2) as lorvik's conversion makes them, with its chapters.
struct SpokenText {
    text::TextLines lines;
    bool utf8 = false;            // a book's lines are UTF-8, a text's in the locale's code page
    std::optional<QString> title; // the book's, when it has one
    std::vector<qint32> chapters; // the lines that begin chapters, ascending

    QString lineText(qint32 line) const;
};

// Throws text::Error "Arquivo invalido" for a file that cannot be read, "Livro protegido
// contra cópia" for a book that is readable only with a key.
SpokenText readSpokenText(const QByteArray& path);

} // namespace gravar
