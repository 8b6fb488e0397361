/*
 * Gathers a book's records and writes them to standard output. startBook has to come before add,
 * because it makes the line writer that add feeds; fail may come without it. Encoded lines collect
 * in pending_ until sendLines finds enough of them, and end or fail sends what is left together
 * with the closing record.
 */
#include "bookoutput.h"

#include "documents/conversion/conversionstream.h"
#include "posix/interrupted.h"

#include <cstdlib>
#include <unistd.h>

namespace {

constexpr qsizetype PieceBytes = 32 * 1024;

} // namespace

BookOutput::BookOutput() = default;
BookOutput::~BookOutput() = default;

void BookOutput::startBook(const QString& title, const QString& language)
{
    lines_ = std::make_unique<documents::BookLineWriter>(language);
    if (!title.isEmpty())
        pending_ += documents::conversionstream::encodedTitle(title);
}

void BookOutput::add(const documents::Block& block)
{
    lines_->add(block);
    sendLines();
}

// A title alone waits in pending_ for the first lines, which leave whatever their size; after
// that, nothing goes until 32768 bytes have gathered.
void BookOutput::sendLines()
{
    const documents::BookLines lines = lines_->take();
    if (lines.lines.isEmpty())
        return;
    pending_ += documents::conversionstream::encoded(lines);
    if (!firstSent_ || pending_.size() >= PieceBytes) {
        firstSent_ = true;
        send(std::exchange(pending_, {}));
    }
}

void BookOutput::end()
{
    send(std::exchange(pending_, {}) + documents::conversionstream::encodedEnd());
}

void BookOutput::fail(const QString& reason, bool protectedContent)
{
    // The lines converted before the failure are the reader's still.
    if (lines_)
        pending_ += documents::conversionstream::encoded(lines_->take());
    send(std::exchange(pending_, {}) +
         documents::conversionstream::encodedFailure(reason, protectedContent));
}

void BookOutput::send(const QByteArray& records)
{
    qsizetype sent = 0;
    // One write may take only part of the bytes, so the loop goes on from where it stopped. _Exit
    // ends the process without running destructors.
    while (sent < records.size()) {
        const ssize_t count = posix::retryOnInterrupt([&] {
            return ::write(STDOUT_FILENO, records.constData() + sent, records.size() - sent);
        });
        // The reader has gone, or closed the book: nothing is waiting for the rest.
        if (count <= 0)
            std::_Exit(EXIT_SUCCESS);
        sent += count;
    }
}
