/*
 * Opens a PDF through poppler and hands out its pages as paragraphs. paragraphs() takes a page's
 * lines from text(), drops the furniture, puts the rest in reading order and groups it. The first
 * constructor reads the sample to learn the furniture and keeps those pages' text, which text()
 * gives out once before it turns to the document. document_ is null while withDocumentClosed runs
 * its callback.
 */
#include "documents/pdf/pagesource.h"

#include "documents/block.h"
#include "documents/pdf/columns.h"
#include "logging/categories.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <QLoggingCategory>

#include <mutex>

namespace documents::pdf {

namespace {

Q_LOGGING_CATEGORY(pdfLog, logging::pdf, QtWarningMsg)

constexpr int sampleFirstPages = 3;
constexpr int sampleSpreadPages = 4;

void logPopplerMessage(const std::string& message, void*)
{
    qCDebug(pdfLog, "poppler: %s", message.c_str());
}

PageText readPage(poppler::document& document, int page)
{
    // A page poppler cannot make has no text.
    if (const std::unique_ptr<poppler::page> made(document.create_page(page)); made)
        return readPageText(*made);
    return {};
}

} // namespace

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
        // The middle of each of four equal parts of the rest: of 103 pages, rest is 100 and the
        // picks are 15, 40, 65 and 90. The product is taken in 64 bits so that a large page count
        // does not overflow it.
        const int page =
            sampleFirstPages + int(qint64(rest) * (2 * i + 1) / (2 * sampleSpreadPages));
        // A short rest gives the same page twice: 5 pages give 3, 3, 4, 4, and only 3 and 4 are
        // added.
        if (page > sample.back())
            sample.push_back(page);
    }
    return sample;
}

PageSource::PageSource(std::unique_ptr<poppler::document> document)
    : document_(std::move(document))
    , pages_(document_->pages())
{
    // A map's elements stay in place as others are added, so these pointers hold while the
    // furniture is learned.
    std::vector<const PageText*> sampleTexts;
    for (const int page : samplePages(pages_))
        sampleTexts.push_back(&sample_.emplace(page, readPage(*document_, page)).first->second);
    furniture_ = Furniture(sampleTexts);
}

PageSource::PageSource(std::unique_ptr<poppler::document> document, Furniture furniture)
    : document_(std::move(document))
    , pages_(document_->pages())
    , furniture_(std::move(furniture))
{
}

PageSource::~PageSource() = default;

void PageSource::withDocumentClosed(const QByteArray& path, const std::function<void()>& meanwhile)
{
    // If either step below throws, document_ stays null and text() refuses every page, even a kept
    // one.
    document_.reset();
    meanwhile();
    document_ = openDocument(path);
}

PageText PageSource::text(int page)
{
    if (!document_)
        throw DocumentError("the PDF could not be opened again");
    // The text is moved out, so the entry must go too: a second request for the page reads it from
    // the document.
    if (const auto kept = sample_.find(page); kept != sample_.end()) {
        PageText text = std::move(kept->second);
        sample_.erase(kept);
        return text;
    }
    return readPage(*document_, page);
}

std::vector<Paragraph> PageSource::paragraphs(int page)
{
    return paragraphsOf(readingOrder(furniture_.withoutFurniture(text(page))));
}

} // namespace documents::pdf
