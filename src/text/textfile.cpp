#include "text/textfile.h"

#include "posix/interrupted.h"
#include "text/error.h"
#include "text/hugepages.h"
#include "text/mappedtext.h"
#include "text/openfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace text {

namespace {

// Reads go in chunks of this size; between chunks the reader checks its lease, so a
// program that opens the file for writing meanwhile waits at most one chunk.
constexpr qsizetype ChunkSize = qsizetype(4) << 20;
// Pipes and devices tell no size: their buffer starts at this and grows.
constexpr qsizetype StreamStartSize = qsizetype(64) << 10;

// A buffer smaller than a few huge pages gains nothing from them.
constexpr qsizetype HugePagesWorthAsking = qsizetype(8) << 20;

// The buffer for a big file is filled straight after it is made (see adviseHugePages).
void backWithHugePages(QByteArray& buffer)
{
    if (buffer.size() >= HugePagesWorthAsking)
        adviseHugePages(buffer.data(), buffer.size());
}

qsizetype readSome(int fd, char* into, qsizetype size, const QByteArray& path)
{
    const ssize_t count =
        posix::retryOnInterrupt([&] { return ::read(fd, into, std::size_t(size)); });
    if (count < 0)
        throw Error(cannotRead(path, qt_error_string(errno)));
    return count;
}

// Reads to the end of the file or its first NUL, whichever comes first, into buffer, whose
// size is the expected length of the file; the buffer grows if the file turns out longer.
void fillUntilEnd(int fd, QByteArray& buffer, const ReadLease& lease, const QByteArray& path,
                  const TextArrival& onArrival)
{
    qsizetype filled = 0;
    for (;;) {
        if (filled == buffer.size()) {
            // Full: see whether there is more before growing the buffer, so a file of the
            // size stat reported is read into the buffer made for it and never copied.
            char probe[4096];
            const qsizetype count = readSome(fd, probe, sizeof probe, path);
            lease.checkNoWriter(path);
            if (count == 0)
                break;
            if (onArrival)
                onArrival({}); // the buffer moves
            buffer.resize(std::max(2 * buffer.size(), filled + count));
            std::memcpy(buffer.data() + filled, probe, std::size_t(count));
            filled += count;
        }
        const qsizetype wanted = std::min(ChunkSize, buffer.size() - filled);
        const qsizetype count = readSome(fd, buffer.data() + filled, wanted, path);
        lease.checkNoWriter(path);
        if (count == 0)
            break;
        // Nothing after a NUL is part of the text: this is also what makes /dev/zero load.
        if (const void* nul = std::memchr(buffer.constData() + filled, '\0', std::size_t(count))) {
            filled = static_cast<const char*>(nul) - buffer.constData();
            break;
        }
        filled += count;
        if (onArrival)
            onArrival(QByteArrayView(buffer.constData(), filled));
    }
    buffer.resize(filled);
}

// fillUntilEnd; when it fails, onArrival is told that the bytes go before they do.
void readUntilEnd(int fd, QByteArray& buffer, const ReadLease& lease, const QByteArray& path,
                  const TextArrival& onArrival)
{
    try {
        fillUntilEnd(fd, buffer, lease, path, onArrival);
    } catch (...) {
        if (onArrival)
            onArrival({});
        throw;
    }
}

// An open file that is not a folder, its status, and its lease if it is a regular file.
struct OpenText {
    posix::FileDescriptor file;
    struct stat status {};
    ReadLease lease;

    explicit OpenText(const QByteArray& path)
        : file(openForReading(path))
    {
        readStatus(path);
        if (S_ISDIR(status.st_mode))
            throw Error(cannotRead(path, qt_error_string(EISDIR)));
        // Only regular files take leases; pipes and devices are read without that check.
        if (S_ISREG(status.st_mode)) {
            lease.take(file.get(), path);
            readStatus(path); // a writer may have changed the size until the lease was taken
        }
    }

    void readStatus(const QByteArray& path)
    {
        if (fstat(file.get(), &status) != 0)
            throw Error(cannotRead(path, qt_error_string(errno)));
    }
};

QByteArray readOpenText(OpenText& text, const QByteArray& path, const TextArrival& onArrival)
{
    try {
        const bool regular = S_ISREG(text.status.st_mode);
        QByteArray buffer(regular ? qsizetype(text.status.st_size) : StreamStartSize,
                          Qt::Uninitialized);
        backWithHugePages(buffer);
        readUntilEnd(text.file.get(), buffer, text.lease, path, onArrival);
        return buffer;
    } catch (const std::bad_alloc&) {
        throw Error(cannotRead(path, QStringLiteral("not enough memory")));
    }
}

// A second descriptor of the regular file the text is read from, for TextBytes::file(); none
// for a pipe or a device, whose content is gone once read, or when the process has no
// descriptor to spare (the text is read all the same).
posix::FileDescriptor sameFile(const OpenText& text)
{
    if (!S_ISREG(text.status.st_mode))
        return {};
    return posix::FileDescriptor(::fcntl(text.file.get(), F_DUPFD_CLOEXEC, 0));
}

} // namespace

QByteArray readTextFile(const QByteArray& path)
{
    OpenText text(path);
    return readOpenText(text, path, {});
}

TextBytes loadTextFile(const QByteArray& path, const TextArrival& onArrival, FileHolding holding)
{
    OpenText text(path);
    posix::FileDescriptor file = sameFile(text);
    const qint64 size = text.status.st_size;
    if (holding != FileHolding::MappedUntilMoved ||
        !MappedText::suits(text.file.get(), size, text.lease)) {
        TextBytes bytes(readOpenText(text, path, onArrival));
        bytes.keepFile(std::move(file));
        return bytes;
    }
    try {
        TextBytes bytes(std::make_unique<MappedText>(std::move(text.file), std::move(text.lease),
                                                     size, path, onArrival));
        bytes.keepFile(std::move(file));
        return bytes;
    } catch (const std::bad_alloc&) {
        throw Error(cannotRead(path, QStringLiteral("not enough memory")));
    } catch (const std::system_error& failure) {
        throw Error(cannotRead(path, QString::fromStdString(failure.what())));
    }
}

TextBytes::TextBytes() = default;

TextBytes::TextBytes(QByteArray bytes)
    : bytes_(std::move(bytes))
{
}

TextBytes::TextBytes(std::unique_ptr<MappedText> mapped)
    : mapped_(std::move(mapped))
{
}

TextBytes::~TextBytes() = default;
TextBytes::TextBytes(TextBytes&&) noexcept = default;
TextBytes& TextBytes::operator=(TextBytes&&) noexcept = default;

const char* TextBytes::data() const
{
    return mapped_ ? mapped_->data() : bytes_.constData();
}

qsizetype TextBytes::size() const
{
    return mapped_ ? qsizetype(mapped_->size()) : bytes_.size();
}

} // namespace text
