#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace documents::epub {

// An entry of a book's table of contents: a title and the archive's entry it leads to.
struct TocEntry {
    QString title;
    QString path;
};

// The entries of an EPUB 3 navigation document's table of contents (`nav epub:type="toc"`),
// in its order, read from the entry `navigationPath`. What a broken document lets be read is
// returned; nothing when it has no table of contents.
std::vector<TocEntry> readNavigation(const QByteArray& bytes, const QString& navigationPath);

// The same from an EPUB 2 `toc.ncx` (its navPoints, in document order).
std::vector<TocEntry> readNcx(const QByteArray& bytes, const QString& ncxPath);

} // namespace documents::epub
