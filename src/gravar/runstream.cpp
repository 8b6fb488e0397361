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
    if (samples.empty())
        return;
    qint32 header = 0;
    if (openRecord_) {
        std::memcpy(&header, buffer_.data() + *openRecord_, sizeof header);
    } else {
        openRecord_ = buffer_.size();
        buffer_.insert(buffer_.end(), sizeof header, '\0');
    }
    header += qint32(samples.size());
    std::memcpy(buffer_.data() + *openRecord_, &header, sizeof header);
    const char* bytes = reinterpret_cast<const char*>(samples.data());
    buffer_.insert(buffer_.end(), bytes, bytes + samples.size_bytes());
    if (buffer_.size() >= BlockBytes)
        flush();
}

void Writer::lineEnd()
{
    const qint32 header = 0;
    put(&header, sizeof header);
}

void Writer::failure(const QString& reason)
{
    const QByteArray text = reason.toUtf8();
    const qint32 header = -qint32(text.size());
    put(&header, sizeof header);
    put(text.constData(), size_t(text.size()));
}

void Writer::put(const void* data, size_t size)
{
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
    for (;;) {
        const std::span<const char> bytes = received.data();
        qint32 header = 0;
        if (bytes.size() < sizeof header)
            return;
        std::memcpy(&header, bytes.data(), sizeof header);
        const size_t length =
            header > 0 ? size_t(header) * sizeof(qint16) : size_t(-qint64(header));
        if (bytes.size() - sizeof header < length)
            return;
        const char* payload = bytes.data() + sizeof header;
        received.take(qsizetype(sizeof header + length));
        if (header > 0) {
            // Copied out: the bytes received are not 16-bit numbers to the compiler. Into
            // room that is not cleared first: it is overwritten whole.
            if (samplesRoom_ < size_t(header)) {
                samples_ = std::make_unique_for_overwrite<qint16[]>(size_t(header));
                samplesRoom_ = size_t(header);
            }
            std::memcpy(samples_.get(), payload, length);
            events.samples({samples_.get(), size_t(header)});
        } else if (header == 0) {
            events.lineEnd();
        } else {
            events.failure(QString::fromUtf8(payload, qsizetype(length)));
            return;
        }
    }
}

} // namespace gravar::runstream
