#pragma once

#include "documents/sentences/booklines.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace documents {

// What the conversion process writes and the reader reads: one record a line, so that a line
// can be read as soon as it is written, and nothing a book holds can be taken for a record:
//   h1 <text>         a chapter's title h2 <text>  another heading
//   p <text>          a paragraph's first sentence
//   s <text>          a further sentence of it     t <text>   the book's title
//   e                 the end: the book was read whole
//   x<0|1> <reason>   the book cannot be read (1: it is protected against copying)
// A line's text never holds a line end: the writer turns any into a blank.
namespace conversionstream {

// The lines, as records; their line numbers count from the first of them.
QByteArray encoded(const BookLines& lines);
QByteArray encodedTitle(const QString& title);
QByteArray encodedEnd();
QByteArray encodedFailure(const QString& reason, bool protectedContent);

// Reads the records as their bytes come in, in pieces of any size.
class Decoder {
public:
    enum class State { Reading, Ended, Failed };

    // Takes the bytes that came in, and returns the lines they completed, their line numbers
    // counted from the first of them. A record that is not one of the above, or any byte after
    // the end, fails the stream.
    BookLines take(QByteArrayView bytes);

    State state() const { return state_; }
    const QString& failure() const { return failure_; }
    bool protectedContent() const { return protected_; }
    const std::optional<QString>& title() const { return title_; }

private:
    void decodeRecord(QByteArrayView record, BookLines& lines);
    void fail(const QString& reason, bool protectedContent = false);

    QByteArray pending_; // a record not yet ended
    State state_ = State::Reading;
    QString failure_;
    bool protected_ = false;
    std::optional<QString> title_;
};

} // namespace conversionstream

} // namespace documents
