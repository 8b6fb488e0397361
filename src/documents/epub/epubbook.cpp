/*
 * Opens an EPUB archive and hands its documents to a sink as blocks. The constructor goes from
 * container to package to table of contents, and each step needs the paths found by the one
 * before; a failure there throws before any block is read. Then read walks the spine, and
 * readDocument fits each document's blocks with the title the table of contents gave it. Archive
 * names are looked up through entryFor, which forgives differences in case.
 */
#include "documents/epub/epubbook.h"

#include "documents/archive.h"
#include "documents/epub/encryption.h"
#include "documents/epub/navigation.h"
#include "documents/epub/paths.h"
#include "documents/xhtml/bodywalker.h"
#include "documents/xhtml/xhtmldocument.h"
#include "logging/categories.h"

#include <QLoggingCategory>
#include <QSet>

namespace documents {

namespace {

Q_LOGGING_CATEGORY(epubLog, logging::documents)

const QString ContainerName = QStringLiteral("META-INF/container.xml");

// The container at the top, or the whole book one folder down.
QString findContainer(const QStringList& names)
{
    if (const std::optional<QString> container = epub::containerEntry(names))
        return *container;
    throw DocumentError("not an EPUB book: the archive has no META-INF/container.xml");
}

// The declared media type decides, and the name counts only when there is none: "Cap1.HTM" without
// a type is read, while "a.html" declared as image/png is not.
bool isReadableDocument(const epub::SpineItem& item)
{
    if (item.mediaType == u"application/xhtml+xml" || item.mediaType == u"text/html")
        return true;
    const QString path = item.path.toLower();
    return item.mediaType.isEmpty() &&
           (path.endsWith(QLatin1String(".xhtml")) || path.endsWith(QLatin1String(".html")) ||
            path.endsWith(QLatin1String(".htm")));
}

// A title's letters and digits alone, case folded: "Capítulo 1." and "CAPÍTULO 1" say the same.
QString essence(const QString& title)
{
    QString essence;
    for (const QChar c : title.toCaseFolded())
        if (c.isLetterOrNumber())
            essence += c;
    return essence;
}

// Either may hold the other: "Capítulo 1" matches "Capítulo 1: A casa", since "capítulo1" is part
// of "capítulo1acasa". An empty essence is part of every text, so a title such as "***" must be
// kept from matching.
bool saysTheSame(const QString& heading, const QString& title)
{
    const QString a = essence(heading);
    const QString b = essence(title);
    return !a.isEmpty() && !b.isEmpty() && (a.contains(b) || b.contains(a));
}

// Where a chapter's own first heading comes, if among its first blocks: an epigraph or a
// part's name may stand before it.
constexpr std::size_t HeadingLookahead = 3;

} // namespace

EpubBook::EpubBook(const QByteArray& path)
    : archive_(std::make_unique<Archive>(path))
{
    const QStringList names = archive_->names();
    for (const QString& name : names)
        entriesByFoldedName_.insert(name.toCaseFolded(), name);
    const QString container = findContainer(names);
    // The folder that holds the book, with its slash: "Book/META-INF/container.xml" leaves
    // "Book/", and a container at the top leaves nothing.
    const QString root = container.chopped(ContainerName.size());
    // Asked before the package is read, so that a locked book is refused as protected and not for
    // whatever else fails to read.
    if (const auto encryption =
            archive_->readIfPresent(root + QStringLiteral("META-INF/encryption.xml")))
        epub::refuseProtectedContent(*encryption);

    // The path is tried as written, then below the book's folder: "OEBPS/content.opf" may be found
    // as "Book/OEBPS/content.opf". The path found, folder included, becomes the base for the
    // package's own references.
    const QString named = epub::readContainer(archive_->read(container));
    QString packagePath = entryFor(named);
    if (packagePath.isEmpty())
        packagePath = entryFor(root + named);
    if (packagePath.isEmpty())
        throw DocumentError("the EPUB package \"" + named.toStdString() + "\" is missing");
    package_ = epub::readPackage(archive_->read(packagePath), packagePath);
    if (package_.spine.empty())
        throw DocumentError("the EPUB package has no reading order");
    info_ = {package_.title, package_.language};
    readChapterTitles();
}

EpubBook::~EpubBook() = default;

// Gives the archive's own spelling of a name. An empty result means there is no such entry, and
// callers must test for it before reading.
QString EpubBook::entryFor(const QString& path) const
{
    if (path.isEmpty() || archive_->contains(path))
        return path;
    // Names that differ in case alone, as books made on systems that ignore it have them.
    return entriesByFoldedName_.value(path.toCaseFolded());
}

void EpubBook::readChapterTitles()
{
    QSet<QString> spine;
    for (const epub::SpineItem& item : package_.spine)
        spine.insert(item.path);
    // Labels spine documents from one table of contents. Several entries may lead to the same
    // document; the first one names it and later ones are passed over. The NCX is asked only when
    // the navigation document labelled nothing.
    const auto labelSpine = [&](const QString& tocPath, auto reader) {
        const QString entry = entryFor(tocPath);
        if (entry.isEmpty())
            return;
        for (const epub::TocEntry& toc : reader(archive_->read(entry), tocPath))
            if (spine.contains(toc.path) && !chapterTitles_.contains(toc.path))
                chapterTitles_.insert(toc.path, toc.title);
    };
    labelSpine(package_.navigationPath, epub::readNavigation);
    if (chapterTitles_.isEmpty())
        labelSpine(package_.ncxPath, epub::readNcx);
    if (chapterTitles_.isEmpty())
        qCInfo(epubLog) << "the book's table of contents leads to none of its documents; its"
                           " chapters are its documents' own headings";
}

void EpubBook::read(const BlockSink& sink)
{
    int read = 0;
    // Two passes over one spine: with documents A, B (not linear) and C, the sink gets A, C, B.
    for (const bool linear : {true, false}) {
        for (const epub::SpineItem& item : package_.spine) {
            if (item.linear != linear || !isReadableDocument(item))
                continue;
            if (entryFor(item.path).isEmpty()) {
                qCWarning(epubLog) << "the book's document" << item.path << "is missing";
                continue;
            }
            readDocument(item, sink);
            ++read;
        }
    }
    if (read == 0)
        throw DocumentError("no document of the book's reading order can be read");
}

// A document without a title in the table of contents goes out unchanged. Otherwise it gets a
// level 1 heading, either its own or one put in front.
void EpubBook::readDocument(const epub::SpineItem& item, const BlockSink& sink)
{
    XhtmlDocument document = readXhtml(archive_->read(entryFor(item.path)));
    std::vector<Block>& blocks = document.blocks;
    const QString title = chapterTitles_.value(item.path);
    if (!title.isEmpty()) {
        // Kept within the blocks there are, as begin plus three would pass the end of a shorter
        // document. With no blocks at all the search finds nothing, and the title goes out alone.
        const std::size_t lookahead = qMin(blocks.size(), HeadingLookahead);
        // Only the first heading in reach is compared. If it says something else, it keeps its
        // level and follows the inserted title.
        auto heading = std::find_if(blocks.begin(), blocks.begin() + lookahead,
                                    [](const Block& b) { return b.kind == Block::Kind::Heading; });
        if (heading != blocks.begin() + lookahead && saysTheSame(heading->text, title))
            heading->level = 1;
        else
            blocks.insert(blocks.begin(), {Block::Kind::Heading, 1, title});
    }
    for (const Block& block : blocks)
        sink(block);
}

} // namespace documents
