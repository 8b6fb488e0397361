#pragma once

#include "documents/block.h"
#include "documents/pdf/paragraphs.h"

#include <QString>

#include <vector>

namespace poppler {
class document;
}

namespace documents::pdf {

// A chapter's or section's title in the document's outline, and its depth (1 at the top).
struct OutlineEntry {
    QString title;
    int level = 1;
};

// The document's outline in reading order; empty where it has none.
std::vector<OutlineEntry> readOutline(const poppler::document& document);

// Hands the document's paragraphs on as blocks, the outline's titles made headings where their
// text is found: in the outline's order, each found after the one before it. The outline
// gives no page for its titles, so a title is known by its text, standing alone (or as the
// first lines of a paragraph). A contents entry is never taken for a title.
class HeadingPlacer {
public:
    HeadingPlacer(std::vector<OutlineEntry> outline, BlockSink sink);

    void add(Paragraph paragraph);

private:
    std::vector<OutlineEntry> outline_;
    std::vector<QString> keys_; // each title as it is compared
    size_t next_ = 0;           // the first title not placed yet
    BlockSink sink_;

    // The outline's entry the text is, at or after the next title; outline_.size() if none.
    size_t titleAt(const QString& text) const;
    // The headings up to and including the entry: those not found in the text go before it.
    void placeHeadingsUpTo(size_t entry);
    // Places the title the paragraph begins with, if it begins with the outline's next ones;
    // returns how many of its lines the title took.
    qsizetype placeLeadingTitle(const Paragraph& paragraph);
};

} // namespace documents::pdf
