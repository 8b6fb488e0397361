#pragma once

#include "documents/block.h"
#include "documents/bookinfo.h"
#include "documents/epub/package.h"

#include <QByteArray>
#include <QHash>

#include <memory>

namespace documents {

class Archive;

// An EPUB 2 or 3 book, read in the order of its spine, with each chapter's title from its table
// of contents. Lenient where books in the wild break the rules and the container still says
// where the package is: no `mimetype` or a misplaced one, the whole book one folder down,
// XHTML named .html, a table of contents that points nowhere.
class EpubBook {
public:
    // Opens the archive and reads its container, package and table of contents. Throws
    // DocumentError when the file is not an EPUB, and with protectedContent when it is locked
    // by DRM.
    explicit EpubBook(const QByteArray& path);
    ~EpubBook();
    EpubBook(const EpubBook&) = delete;
    EpubBook& operator=(const EpubBook&) = delete;

    const BookInfo& info() const { return info_; }

    // Hands every block of the book to the sink: the spine's documents in order, those marked
    // linear="no" (notes, answers) after the rest, each chapter beginning with its title as a
    // level 1 heading unless its own first heading says it already. A document the package
    // names but the archive lacks is left out; throws DocumentError when none can be read.
    void read(const BlockSink& sink);

private:
    QString entryFor(const QString& path) const;
    void readChapterTitles();
    void readDocument(const epub::SpineItem& item, const BlockSink& sink);

    std::unique_ptr<Archive> archive_;
    QHash<QString, QString> entriesByFoldedName_;
    epub::Package package_;
    QHash<QString, QString> chapterTitles_; // a spine document's entry -> its title
    BookInfo info_;
};

} // namespace documents
