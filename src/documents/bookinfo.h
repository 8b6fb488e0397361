#pragma once

#include <QString>

namespace documents {

// What a book says of itself as a whole, known before its first block is read.
struct BookInfo {
    QString title;    // as the book gives it; empty when it gives none
    QString language; // a BCP 47 tag ("pt-BR", "en"); empty when the book does not say
};

} // namespace documents
