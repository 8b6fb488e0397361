#pragma once

#include "documents/pdf/furniture.h"
#include "documents/pdf/paragraphs.h"

#include <QByteArray>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace poppler {
class document;
}

namespace documents::pdf {

// The PDF file at `path`, opened. Throws DocumentError for a file that is missing or not a PDF,
// a damaged one, one without pages, and one that needs a password (protectedContent).
std::unique_ptr<poppler::document> openDocument(const QByteArray& path);

// The pages pdf::Furniture learns from: the first ones, and a few spread over the rest. They
// depend on the number of pages alone, so that every process reading a part of a document
// learns the same furniture.
std::vector<int> samplePages(int pages);

// A document's pages as paragraphs, each page on its own: its furniture left out, its columns
// one after the other. A page comes out the same whichever pages were read before it and in
// whichever process. The sample's pages are read first, and kept until their turn.
class PageSource {
public:
    explicit PageSource(std::unique_ptr<poppler::document> document);
    // The document's pages where its furniture is known already (learned by another source on
    // the same document): no sample is read.
    PageSource(std::unique_ptr<poppler::document> document, Furniture furniture);
    ~PageSource();
    PageSource(const PageSource&) = delete;
    PageSource& operator=(const PageSource&) = delete;

    int pages() const { return pages_; }
    const Furniture& furniture() const { return furniture_; }
    std::vector<Paragraph> paragraphs(int page);
    // Runs `meanwhile` with no poppler document open (where it forks), then opens the document
    // at `path` again; the furniture and the sample's pages not yet taken are kept. Where
    // `meanwhile` or the opening throws, this source reads no more pages.
    void withDocumentClosed(const QByteArray& path, const std::function<void()>& meanwhile);

private:
    std::unique_ptr<poppler::document> document_;
    const int pages_;
    std::map<int, PageText> sample_; // the sample's pages not yet taken
    Furniture furniture_;

    PageText text(int page);
};

} // namespace documents::pdf
