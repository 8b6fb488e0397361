#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace documents::epub {

// One document of the reading order.
struct SpineItem {
    QString path; // the archive's entry
    QString mediaType;
    bool linear = true;
};

// What the OPF package says of the book.
struct Package {
    QString title;
    QString language;
    std::vector<SpineItem> spine; // in the package's order
    QString navigationPath;       // the EPUB 3 navigation document's entry, if any
    QString ncxPath;              // the EPUB 2 table of contents' entry, if any
};

// The package's path that META-INF/container.xml names. Throws DocumentError when it names
// none.
QString readContainer(const QByteArray& container);

// The package read from the entry `packagePath`. Throws DocumentError when it is not one.
Package readPackage(const QByteArray& bytes, const QString& packagePath);

} // namespace documents::epub
