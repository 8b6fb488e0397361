#pragma once

#include "documents/block.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace documents {

// An element of an XHTML or HTML document as the walker needs to know it, whichever parser
// found it.
struct Element {
    QString name;        // the local name in lower case ("p", "h1", "nav")
    QStringList types;   // its epub:type and role values, in lower case ("noteref", "doc-noteref")
    QString alt;         // an image's text
    QString lang;        // its lang or xml:lang
    QString href;        // where a link leads
    bool hidden = false; // aria-hidden="true" or the hidden attribute: not meant to be read
};

// Turns the elements and texts of a document's body, in document order, into the blocks a
// listener hears: headings, paragraphs (list items, table cells, quotes, captions, an image's
// text), with what is not the text left out: scripts and styles, navigation and the page's
// banner and footer, page break marks, note references and their way back.
class BodyWalker {
public:
    void start(const Element& element);
    void text(QStringView text);
    void end();

    // The blocks read so far, the text before the document's end included.
    std::vector<Block> takeBlocks();
    // The document's own title (its head's title) and language, empty when it gives none.
    const QString& title() const { return title_; }
    const QString& language() const { return language_; }

private:
    enum class Role {
        Inline,    // part of the text around it
        Container, // holds blocks, or text that is read as a paragraph
        Paragraph,
        Heading,
        Sectioning, // a container in which a header or footer is its own, not the page's
        Head,
        Title,
        Skipped,
    };
    struct Frame {
        Role role;
        int level = 0;
        // Where the text of a link within the document began: a link whose text has no
        // letters ("1", "[2]", "*", "↩") is a note's mark or its way back, as EPUB 2 books and
        // HTML pages have them without saying so.
        qsizetype markFrom = -1;
    };

    Frame frameFor(const Element& element) const;
    bool insideSectioning() const;
    void flush();

    std::vector<Frame> frames_;
    int skippedDepth_ = 0; // elements open inside a left-out one
    QString pending_;
    QString title_;
    QString language_;
    std::vector<Block> blocks_;
};

// The text as it is spoken: controls and invisible characters out, blanks collapsed, trimmed.
QString spokenText(QStringView text);

} // namespace documents
