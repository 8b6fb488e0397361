/*
 * Packs a worker's results into records, a fixed head followed by its payload, and unpacks them at
 * the other end of the pipe. On the writing side records are appended to one buffer, which goes to
 * the pipe once it holds BlockBytes or when flush() is called; nothing flushes on destruction, so
 * the last records need that call. Sound takes a path of its own, lengthening the record already
 * in the buffer. On the reading side a record is looked at in place, handled, and only then
 * removed.
 */
#include "runstream.h"

#include "posix/interrupted.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace gravar::runstream {

namespace {

// Large blocks: each write wakes the reader, and sound comes at hundreds of times its pace.
constexpr size_t BlockBytes = size_t(256) << 10;

// Copied to and from the pipe as raw memory: two 32-bit fields, 8 bytes with no padding, so both
// ends must agree on this layout.
struct RecordHead {
    Kind kind;
    qint32 size;
};

// The record at the front, when all of it has come.
std::optional<std::pair<RecordHead, std::span<const char>>> frontRecord(const ReceiveBuffer& in)
{
    const std::span<const char> bytes = in.data();
    RecordHead head{};
    if (bytes.size() < sizeof head)
        return std::nullopt;
    // Copied rather than cast, since a record can start at any byte offset in the buffer.
    std::memcpy(&head, bytes.data(), sizeof head);
    // Cannot wrap below zero, as the head is known to be there. With 20 bytes received and a size
    // of 16, 12 < 16 and the record waits.
    if (bytes.size() - sizeof head < size_t(head.size))
        return std::nullopt;
    // The payload is a view into the receive buffer, good only until the record is taken off.
    return std::pair{head, bytes.subspan(sizeof head, size_t(head.size))};
}

// A payload shorter than the number leaves its remaining bytes zero.
template <typename Number> Number numberAt(std::span<const char> bytes)
{
    Number number{};
    std::memcpy(&number, bytes.data(), std::min(sizeof number, bytes.size()));
    return number;
}

} // namespace

Writer::Writer(posix::FileDescriptor pipe)
    : pipe_(std::move(pipe))
{
    buffer_.reserve(BlockBytes);
}

// Sound that follows sound in the buffer joins its record: espeak-ng gives a few hundred
// samples at a time, and each record costs the reading side as much as copying thousands.
void Writer::samples(std::span<const qint16> samples)
{
    // No sound, no record: an empty call leaves the buffer as it was.
    if (samples.empty())
        return;
    if (!openRecord_) {
        begin(Kind::Samples, 0);
        openRecord_ = buffer_.size() - sizeof(RecordHead);
    }
    RecordHead head{};
    // The length grows in place: 300 samples make it 600 bytes, and 200 more make it 1000.
    std::memcpy(&head, buffer_.data() + *openRecord_, sizeof head);
    head.size += qint32(samples.size_bytes());
    std::memcpy(buffer_.data() + *openRecord_, &head, sizeof head);
    const char* bytes = reinterpret_cast<const char*>(samples.data());
    buffer_.insert(buffer_.end(), bytes, bytes + samples.size_bytes());
    if (buffer_.size() >= BlockBytes)
        flush();
}

void Writer::lineEnd(qint64 samples)
{
    begin(Kind::LineEnd, sizeof samples);
    put(&samples, sizeof samples);
}

void Writer::lengths(std::span<const qint64> samplesPerLine)
{
    // No count of lines is sent, as the reader divides the size by 8: three lines make 24 bytes.
    // An empty run still makes a record, with no payload.
    begin(Kind::Lengths, samplesPerLine.size_bytes());
    put(samplesPerLine.data(), samplesPerLine.size_bytes());
}

void Writer::header(qint32 index, std::span<const char> bytes)
{
    // The size given here must match the bytes put after it, or the reader would look for the next
    // head in the wrong place.
    begin(Kind::Header, sizeof index + bytes.size());
    put(&index, sizeof index);
    put(bytes.data(), bytes.size());
}

void Writer::packet(qint64 value, std::span<const char> bytes)
{
    begin(Kind::Packet, sizeof value + bytes.size());
    put(&value, sizeof value);
    put(bytes.data(), bytes.size());
}

void Writer::partEnd()
{
    begin(Kind::PartEnd, 0);
}

void Writer::failure(const QString& reason)
{
    // The length is that of the UTF-8 bytes, not of the characters: "não" counts 4.
    const QByteArray text = reason.toUtf8();
    begin(Kind::Failure, size_t(text.size()));
    put(text.constData(), size_t(text.size()));
}

void Writer::begin(Kind kind, size_t size)
{
    const RecordHead head{kind, qint32(size)};
    put(&head, sizeof head);
}

void Writer::put(const void* data, size_t size)
{
    // Whatever is appended here ends the growing sound record, whose length would otherwise come
    // to cover bytes that are not sound.
    openRecord_.reset();
    const char* bytes = static_cast<const char*>(data);
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    if (buffer_.size() >= BlockBytes)
        flush();
}

void Writer::flush()
{
    openRecord_.reset();
    size_t written = 0;
    // A pipe may accept only part of a block; the next write goes on from there.
    while (written < buffer_.size()) {
        const ssize_t count = posix::retryOnInterrupt([&] {
            return ::write(pipe_.get(), buffer_.data() + written, buffer_.size() - written);
        });
        if (count < 0)
            throw std::system_error(errno, std::generic_category(), "write to the pipe");
        written += size_t(count);
    }
    buffer_.clear();
}

void Reader::take(ReceiveBuffer& received, const Events& events)
{
    while (const auto record = frontRecord(received)) {
        const auto [head, payload] = *record;
        // Handled before it is taken off: the payload lives in the buffer until then.
        switch (head.kind) {
        case Kind::Samples: {
            // Copied out: the bytes received are not 16-bit numbers to the compiler. Into
            // room that is not cleared first: it is overwritten whole.
            const size_t count = payload.size() / sizeof(qint16);
            // The room only grows and is kept between calls, so the samples handed to the event
            // last until the next Samples record overwrites them.
            if (samplesRoom_ < count) {
                samples_ = std::make_unique_for_overwrite<qint16[]>(count);
                samplesRoom_ = count;
            }
            std::memcpy(samples_.get(), payload.data(), count * sizeof(qint16));
            events.samples({samples_.get(), count});
            break;
        }
        case Kind::LineEnd:
            events.lineEnd(numberAt<qint64>(payload));
            break;
        case Kind::Header:
            // Relies on the index being there: subspan() needs a payload of at least 4 bytes, as
            // Writer::header makes it.
            events.header(numberAt<qint32>(payload), payload.subspan(sizeof(qint32)));
            break;
        case Kind::Packet:
            events.packet(numberAt<qint64>(payload), payload.subspan(sizeof(qint64)));
            break;
        case Kind::PartEnd:
            events.partEnd();
            break;
        // Dropped without an event, so a caller who wants the lengths must call takeLengths()
        // while that record is at the front.
        case Kind::Lengths:
            break;
        case Kind::Failure:
            events.failure(QString::fromUtf8(payload.data(), qsizetype(payload.size())));
            // Taken off before leaving, so the failure is not reported twice; later records stay
            // in the buffer.
            received.take(qsizetype(sizeof(RecordHead) + payload.size()));
            return;
        }
        received.take(qsizetype(sizeof(RecordHead) + payload.size()));
    }
}

std::optional<std::vector<qint64>> Reader::takeLengths(ReceiveBuffer& received)
{
    const auto record = frontRecord(received);
    // Another kind of record, or an incomplete one, is left untouched for take().
    if (!record || record->first.kind != Kind::Lengths)
        return std::nullopt;
    std::vector<qint64> lengths(record->second.size() / sizeof(qint64));
    std::memcpy(lengths.data(), record->second.data(), lengths.size() * sizeof(qint64));
    received.take(qsizetype(sizeof(RecordHead) + record->second.size()));
    return lengths;
}

} // namespace gravar::runstream
