#pragma once

#include "documents/block.h"

#include <QString>
#include <QStringList>

#include <vector>

// A text document written for LibreOffice to print as a PDF (a flat OpenDocument file): its
// page furniture, its headings (which go into the PDF's outline), paragraphs, a contents list
// with dot leaders, a band of columns. It keeps the blocks a reader should find, in order.
class WriterDocument {
public:
    // The running header's and footer's text; "#" stands for the page's number, "##" for the
    // number of pages.
    void setHeader(const QString& text) { header_ = text; }
    void setFooter(const QString& text) { footer_ = text; }

    void heading(int level, const QString& text, bool newPage = false);
    // A paragraph; a "|" in it breaks its line there.
    void paragraph(const QString& text);
    // A paragraph of `words` words of the filler text, one sentence with a single full stop.
    void longParagraph(int seed, int words);
    // A contents list, its entries a title, a dot leader and a page number.
    void contents(const QString& title, const QStringList& entries, const QList<int>& pages);
    // The paragraphs added until endColumns() are set in two columns.
    void beginColumns();
    void endColumns();
    void pageBreak();

    QString xml() const;
    const std::vector<documents::Block>& expected() const { return expected_; }

private:
    QString header_;
    QString footer_;
    QString body_;
    bool breakBeforeNext_ = false;
    std::vector<documents::Block> expected_;

    QString paragraphStyle(const QString& style);
};
