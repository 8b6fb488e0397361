#pragma once

#include "documents/block.h"
#include "documents/sentences/booklines.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The conversion's standard output: blocks made into the reader's lines, sent as records
// (documents/conversion/conversionstream.h). The first lines go at once, so that the reading
// can start; the rest in pieces large enough that the reader adds few parts to its list.
class BookOutput {
public:
    BookOutput();
    ~BookOutput();

    // The book's title and language (BCP 47; empty when it does not say), before its blocks.
    void startBook(const QString& title, const QString& language);
    void add(const documents::Block& block);
    // The book came whole; or it cannot be read on, and why.
    void end();
    void fail(const QString& reason, bool protectedContent);

private:
    void sendLines();
    void send(const QByteArray& records);

    std::unique_ptr<documents::BookLineWriter> lines_;
    QByteArray pending_;
    bool firstSent_ = false;
};
