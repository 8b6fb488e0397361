#include "documents/pdf/pdfreader.h"

#include "documents/pdf/columns.h"
#include "documents/pdf/furniture.h"
#include "documents/pdf/outline.h"
#include "documents/pdf/pagesource.h"
#include "documents/pdf/paragraphs.h"
#include "logging/categories.h"

#include <poppler-document.h>
#include <poppler-global.h>

#include <QLoggingCategory>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace documents {

namespace {

Q_LOGGING_CATEGORY(pdfLog, logging::pdf, QtWarningMsg)

// The pages the furniture is learnt from before the first block goes out: the first ones, and
// a few spread over the rest. Each is read once and kept for its turn, so the cost to the
// first block is reading these few pages beyond the first (side by side, so about two pages'
// time and the copies' opening), whatever the document's length.
constexpr int sampleFirstPages = 3;
constexpr int sampleSpreadPages = 4;
// A paragraph that a page's end may cut is kept back for the next page's first lines, unless
// it grew this long: a document without sentence ends is not gathered into one block.
constexpr qsizetype heldParagraphLimit = 20'000;
constexpr int threadsLimit = 16;
// The sample is read side by side, each reader with its own copy of the document, so that a
// long document's first block comes nearly as soon as a one-page document's.
constexpr size_t sampleReaders = 4;

void logPopplerMessage(const std::string& message, void*)
{
    qCDebug(pdfLog, "poppler: %s", message.c_str());
}

std::unique_ptr<poppler::document> openDocument(const QByteArray& path)
{
    static std::once_flag logging;
    std::call_once(logging, [] { poppler::set_debug_error_function(logPopplerMessage, nullptr); });
    const std::string name = path.toStdString();
    if (name.find('\0') != std::string::npos)
        throw DocumentError("the file name " + name + " holds a null byte");
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(name));
    if (!document)
        throw DocumentError(name + " cannot be read as a PDF: it is missing, unreadable, not a "
                                   "PDF or damaged");
    if (document->is_locked())
        throw DocumentError(name + " needs a password to be read", true);
    if (document->pages() <= 0)
        throw DocumentError(name + " is damaged: it has no pages");
    return document;
}

std::vector<int> samplePages(int pages)
{
    std::vector<int> sample;
    for (int page = 0; page < std::min(pages, sampleFirstPages); ++page)
        sample.push_back(page);
    const int rest = pages - sampleFirstPages;
    for (int i = 0; i < sampleSpreadPages && rest > 0; ++i) {
        const int page =
            sampleFirstPages + int(qint64(rest) * (2 * i + 1) / (2 * sampleSpreadPages));
        if (page > sample.back())
            sample.push_back(page);
    }
    return sample;
}

// The sample's pages, read on threads of their own, at most `threads` documents at once.
std::map<int, pdf::PageText> readSample(const QByteArray& path, const std::vector<int>& sample,
                                        size_t threads)
{
    const size_t readers = std::min({sampleReaders, sample.size(), threads});
    std::vector<std::map<int, pdf::PageText>> read(readers);
    std::vector<std::exception_ptr> failures(readers);
    {
        std::vector<std::jthread> threads;
        for (size_t reader = 0; reader < readers; ++reader)
            threads.emplace_back([&, reader] {
                try {
                    const auto document = openDocument(path);
                    for (size_t i = reader; i < sample.size(); i += readers)
                        read[reader].emplace(sample[i],
                                             pdf::PageSource::readPage(*document, sample[i]));
                } catch (...) {
                    failures[reader] = std::current_exception();
                }
            });
    }
    std::map<int, pdf::PageText> pages;
    for (size_t reader = 0; reader < readers; ++reader) {
        if (failures[reader])
            std::rethrow_exception(failures[reader]);
        pages.merge(read[reader]);
    }
    return pages;
}

bool mayGoOn(const pdf::Paragraph& paragraph)
{
    const pdf::Paragraph empty{{QStringLiteral("x")}, paragraph.height, false};
    return pdf::continues(paragraph, empty) &&
           paragraph.lines.join(QString()).size() < heldParagraphLimit;
}

} // namespace

void readPdf(const QByteArray& path, const BlockSink& sink, int threads)
{
    std::vector<std::unique_ptr<poppler::document>> documents;
    documents.push_back(openDocument(path));
    const int pages = documents.front()->pages();
    threads = std::clamp(threads, 1, std::min(threadsLimit, pages));
    while (int(documents.size()) < threads)
        documents.push_back(openDocument(path));

    pdf::HeadingPlacer placer(pdf::readOutline(*documents.front()), sink);
    const std::vector<int> sample = samplePages(pages);
    // On one thread the sample's pages are read as they are first looked at, by the one
    // document: poppler documents read side by side are what `threads` asks for, and only then.
    pdf::PageSource source(std::move(documents), sample,
                           threads > 1 && sample.size() > 1
                               ? readSample(path, sample, size_t(threads))
                               : std::map<int, pdf::PageText>());
    std::vector<const pdf::PageText*> sampleTexts;
    for (const int page : sample)
        sampleTexts.push_back(&source.peek(page));
    const pdf::Furniture furniture(sampleTexts);

    bool anyText = false;
    std::optional<pdf::Paragraph> held;
    for (int page = 0; page < pages; ++page) {
        std::vector<pdf::Paragraph> paragraphs =
            pdf::paragraphsOf(pdf::readingOrder(furniture.withoutFurniture(source.take(page))));
        anyText |= !paragraphs.empty();
        auto next = paragraphs.begin();
        if (held && next != paragraphs.end() && pdf::continues(*held, *next))
            pdf::append(*held, *next++);
        if (held)
            placer.add(std::move(*held));
        held.reset();
        for (; next != paragraphs.end(); ++next) {
            if (next + 1 == paragraphs.end() && mayGoOn(*next))
                held = std::move(*next);
            else
                placer.add(std::move(*next));
        }
    }
    if (held)
        placer.add(std::move(*held));
    if (!anyText)
        throw DocumentError(path.toStdString() +
                            " has no text to read: its pages are pictures, as a scan's are");
}

} // namespace documents
