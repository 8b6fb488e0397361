#pragma once

#include "documents/pdf/pagetext.h"

#include <vector>

namespace documents::pdf {

// Whether a line is a bare page number: "14", "xiv", "14 / 98", "- 14 -", "Página 14".
bool isPageNumber(const QString& text);

// A page's furniture: the running headers and footers that a book repeats at the same place
// near the top or bottom of its pages, a changing page number inside them allowed, and bare
// page numbers there.
class Furniture {
public:
    // Furniture where no page was seen: bare page numbers alone.
    Furniture() = default;
    // Learns the running lines from a sample of the document's pages: a line is running when
    // it stands at the same place on more than half of them.
    explicit Furniture(const std::vector<const PageText*>& sample);

    // The page's lines, its furniture left out.
    std::vector<TextLine> withoutFurniture(const PageText& page) const;

private:
    struct Running {
        bool top = false;
        QString pattern;   // the line's text, its numbers masked
        double middle = 0; // where it stands, in parts of the page's height
    };
    std::vector<Running> running_;

    bool isRunning(const TextLine& line, bool top, double middle) const;
};

} // namespace documents::pdf
