#pragma once

#include "text/textlines.h"

#include <QFuture>

#include <functional>
#include <optional>
#include <vector>

namespace text {
class CodePage;
}

namespace classlib {

// Where the paragraphs and the chapters of a list's lines begin, as line numbers in ascending
// order: a book's, as its conversion tells them, or a text file's, as the text marks them.
struct TextShape {
    std::vector<qint32> paragraphStarts; // not used while everyLineIsAParagraph
    bool everyLineIsAParagraph = false;
    std::vector<qint32> chapters;

    // The paragraph's or chapter's start at or before line, and the first after it; none
    // where there is none.
    std::optional<qint32> paragraphAtOrBefore(qint32 line) const;
    std::optional<qint32> paragraphAfter(qint32 line, qint32 lineCount) const;
    std::optional<qint32> chapterAtOrBefore(qint32 line) const;
    std::optional<qint32> chapterAfter(qint32 line) const;
};

// A text file's shape, found as a book's is found in a text read as a book (readTextBook): an
// empty line (or one of blanks) ends a paragraph, and a text without one has a paragraph to
// each line; its chapters are the level-1 headings of the same rule. Each line is looked at
// once; only those that may be headings are decoded. Stops early, with what it found so far,
// when the future it runs for is cancelled.
TextShape shapeOfText(const text::TextLines& lines, const text::CodePage& codePage,
                      const std::function<bool()>& cancelled = {});

// Finds a text's shape on a worker thread once, as the text is loaded, so that a key that
// moves by paragraphs costs the same on ten lines as on ten million.
class TextShapeIndex {
public:
    TextShapeIndex() = default;
    ~TextShapeIndex();
    TextShapeIndex(const TextShapeIndex&) = delete;
    TextShapeIndex& operator=(const TextShapeIndex&) = delete;

    // Starts finding the shape of lines, which must not change until stop().
    void start(const text::TextLines& lines, const text::CodePage& codePage);
    // Stops the finding and waits until it no longer reads the lines; the shape is empty.
    void stop();
    // The shape found; waits for it when it is still being found (on a very large text, in the
    // first moment after it was opened).
    const TextShape& shape();

private:
    QFuture<TextShape> finding_;
    std::optional<TextShape> shape_;
};

} // namespace classlib
