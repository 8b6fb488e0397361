#include "documents/pdf/outline.h"

#include <poppler-document.h>
#include <poppler-toc.h>

#include <memory>

namespace documents::pdf {

namespace {

// An outline deeper or larger than any book's is read only so far.
constexpr int depthLimit = 16;
constexpr size_t entriesLimit = 20'000;
// How many titles on from the next one a paragraph may be: those skipped stand in the outline
// without a text of their own on the pages (a part's title page drawn as a picture).
constexpr size_t titlesAhead = 8;
// A paragraph whose first lines are a title, written without a break after it.
constexpr qsizetype titleLinesLimit = 3;

QString toQString(const std::basic_string<unsigned short>& text)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data()),
                              qsizetype(text.size()));
}

void addEntries(const poppler::toc_item& item, int level, std::vector<OutlineEntry>& outline)
{
    for (const poppler::toc_item* child : item.children()) {
        if (outline.size() == entriesLimit)
            return;
        const QString title = toQString(child->title()).simplified();
        if (!title.isEmpty())
            outline.push_back({title, level});
        if (level < depthLimit)
            addEntries(*child, level + 1, outline);
    }
}

// A title as it is compared with the text: the case, the blanks and a closing stop aside.
QString comparable(const QString& text)
{
    QString key = text.simplified().toCaseFolded();
    while (key.endsWith(QLatin1Char('.')) || key.endsWith(QLatin1Char(':')))
        key.chop(1);
    return key;
}

} // namespace

std::vector<OutlineEntry> readOutline(const poppler::document& document)
{
    std::vector<OutlineEntry> outline;
    const std::unique_ptr<poppler::toc> toc(document.create_toc());
    if (toc && toc->root())
        addEntries(*toc->root(), 1, outline);
    return outline;
}

HeadingPlacer::HeadingPlacer(std::vector<OutlineEntry> outline, BlockSink sink)
    : outline_(std::move(outline))
    , sink_(std::move(sink))
{
    for (const OutlineEntry& entry : outline_)
        keys_.push_back(comparable(entry.title));
}

size_t HeadingPlacer::titleAt(const QString& text) const
{
    const QString key = comparable(text);
    const size_t end = std::min(outline_.size(), next_ + titlesAhead);
    for (size_t entry = next_; entry < end; ++entry)
        if (keys_[entry] == key)
            return entry;
    return outline_.size();
}

void HeadingPlacer::placeHeadingsUpTo(size_t entry)
{
    for (; next_ <= entry; ++next_)
        sink_({Block::Kind::Heading, outline_[next_].level, outline_[next_].title});
}

qsizetype HeadingPlacer::placeLeadingTitle(const Paragraph& paragraph)
{
    if (paragraph.contentsEntry || next_ == outline_.size())
        return 0;
    const qsizetype lines = std::min(paragraph.lines.size(), titleLinesLimit);
    for (qsizetype count = 1; count <= lines; ++count) {
        const Paragraph title{paragraph.lines.first(count), paragraph.height, false};
        const size_t entry = titleAt(title.text());
        if (entry != outline_.size()) {
            placeHeadingsUpTo(entry);
            return count;
        }
    }
    return 0;
}

void HeadingPlacer::add(Paragraph paragraph)
{
    while (const qsizetype titleLines = placeLeadingTitle(paragraph))
        paragraph.lines.remove(0, titleLines);
    const QString text = paragraph.text();
    if (!text.isEmpty())
        sink_({Block::Kind::Paragraph, 0, text});
}

} // namespace documents::pdf
