#include "documents/pdf/pdfreader.h"

#include "documents/pdf/outline.h"
#include "documents/pdf/pagesource.h"
#include "documents/pdf/pageworkers.h"
#include "documents/pdf/paragraphs.h"

#include <poppler-document.h>

#include <algorithm>
#include <optional>

namespace documents {

namespace {

// A paragraph that a page's end may cut is kept back for the next page's first lines, unless
// it grew this long: a document without sentence ends is not gathered into one block.
constexpr qsizetype heldParagraphLimit = 20'000;
// A worker opens the document and reads the furniture's sample again, about ten pages' time:
// fewer pages than this each are read by fewer workers.
constexpr int pagesPerWorkerLeast = 32;
constexpr int workersLimit = 16;

bool mayGoOn(const pdf::Paragraph& paragraph)
{
    const pdf::Paragraph empty{{QStringLiteral("x")}, paragraph.height, false};
    return pdf::continues(paragraph, empty) &&
           paragraph.lines.join(QString()).size() < heldParagraphLimit;
}

// The pages' paragraphs, page after page, made into blocks: a paragraph that a page's end cut
// joined with its rest on the next page, the outline's titles placed.
class PageJoiner {
public:
    PageJoiner(std::vector<pdf::OutlineEntry> outline, const BlockSink& sink)
        : placer_(std::move(outline), sink)
    {
    }

    void add(std::vector<pdf::Paragraph> paragraphs)
    {
        anyText_ |= !paragraphs.empty();
        auto next = paragraphs.begin();
        if (held_ && next != paragraphs.end() && pdf::continues(*held_, *next))
            pdf::append(*held_, *next++);
        if (held_)
            placer_.add(std::move(*held_));
        held_.reset();
        for (; next != paragraphs.end(); ++next) {
            if (next + 1 == paragraphs.end() && mayGoOn(*next))
                held_ = std::move(*next);
            else
                placer_.add(std::move(*next));
        }
    }

    // Whether any page had text.
    bool end()
    {
        if (held_)
            placer_.add(std::move(*held_));
        held_.reset();
        return anyText_;
    }

private:
    pdf::HeadingPlacer placer_;
    std::optional<pdf::Paragraph> held_;
    bool anyText_ = false;
};

// The pages cut into as many ranges as there are workers, the first the caller's.
std::vector<pdf::PageRange> workersRanges(int pages, int workers)
{
    workers = std::clamp(std::min(workers, pages / pagesPerWorkerLeast), 1, workersLimit);
    std::vector<pdf::PageRange> ranges;
    for (int worker = 0; worker < workers; ++worker)
        ranges.push_back(
            {int(qint64(pages) * worker / workers), int(qint64(pages) * (worker + 1) / workers)});
    return ranges;
}

} // namespace

void readPdf(const QByteArray& path, const BlockSink& sink, int workers)
{
    auto document = pdf::openDocument(path);
    std::vector<pdf::PageRange> ranges = workersRanges(document->pages(), workers);
    std::optional<pdf::PageWorkers> others;
    if (ranges.size() > 1) {
        // No poppler document may be open at the fork: the workers open their own.
        document.reset();
        others.emplace(path, std::vector(ranges.begin() + 1, ranges.end()));
        document = pdf::openDocument(path);
    }
    PageJoiner joiner(pdf::readOutline(*document), sink);
    pdf::PageSource source(std::move(document));
    for (int page = ranges.front().first; page < ranges.front().end; ++page) {
        joiner.add(source.paragraphs(page));
        if (others)
            others->takeInWhatCame();
    }
    for (size_t worker = 0; others && worker < others->size(); ++worker)
        while (auto paragraphs = others->next(worker)) {
            joiner.add(std::move(*paragraphs));
            others->takeInWhatCame();
        }
    if (!joiner.end())
        throw DocumentError(path.toStdString() +
                            " has no text to read: its pages are pictures, as a scan's are");
}

} // namespace documents
