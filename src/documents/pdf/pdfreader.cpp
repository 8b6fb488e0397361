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
// A worker's start (its fork, the document opened again, a page's records through a pipe)
// is worth a few pages: fewer pages than this each are read by fewer workers.
constexpr int pagesPerWorkerLeast = 32;
// The workers divide the conversion's address space with it (see PageWorkers): more would leave
// each too little for a page heavy with fonts.
constexpr int workersLimit = 4;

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
    const std::vector<pdf::PageRange> ranges = workersRanges(document->pages(), workers);
    PageJoiner joiner(pdf::readOutline(*document), sink);
    pdf::PageSource source(std::move(document));
    // The first page's blocks go out before any worker starts, as early as on one processor:
    // they are what the listener waits for, and the workers would take processors from them.
    const pdf::PageRange own = ranges.front();
    joiner.add(source.paragraphs(own.first));
    std::optional<pdf::PageWorkers> others;
    if (ranges.size() > 1)
        // No poppler document may be open at the fork: the workers open their own.
        source.withDocumentClosed(path, [&] {
            others.emplace(path, source.furniture(), std::vector(ranges.begin() + 1, ranges.end()));
        });
    for (int page = own.first + 1; page < own.end; ++page) {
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
