#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

namespace documents {

// One piece of a document, as its format's reader finds it, in reading order: the one model
// that every format is read into, and that the rest of the program knows of documents.
struct Block {
    enum class Kind {
        Heading,   // a chapter's or section's title
        Paragraph, // a paragraph, a list item, a table cell, a note, an image's text
    };
    Kind kind = Kind::Paragraph;
    // A heading's depth: 1 for a chapter (or a part), 2 and 3 for its sections; 0 for a
    // paragraph.
    int level = 0;
    // The text as it is spoken: no markup, blanks collapsed to single spaces, trimmed.
    QString text;

    friend bool operator==(const Block&, const Block&) = default;
};

// Where a reader hands each block as soon as it has it, so that the reading can begin before
// the whole document is read. Whatever it throws stops the reader.
using BlockSink = std::function<void(const Block&)>;

// A file that cannot be read as the document it claims to be, with the reason in English for
// the log; `protectedContent` when it is readable only with a key the listener does not give
// (a DRM-protected book, a PDF with a password).
class DocumentError : public std::runtime_error {
public:
    explicit DocumentError(const std::string& reason, bool protectedContent = false)
        : std::runtime_error(reason)
        , protectedContent_(protectedContent)
    {
    }
    bool protectedContent() const { return protectedContent_; }

private:
    bool protectedContent_;
};

} // namespace documents
