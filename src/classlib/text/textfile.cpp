#include "classlib/text/textfile.h"

#include "classlib/text/error.h"
#include "classlib/text/hugepages.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace classlib {

namespace {

// Reads go in chunks of this size; between chunks the reader checks its lease, so a
// program that opens the file for writing meanwhile waits at most one chunk.
constexpr qsizetype ChunkSize = qsizetype(4) << 20;
// Pipes and devices tell no size: their buffer starts at this and grows.
constexpr qsizetype StreamStartSize = qsizetype(64) << 10;

// A buffer smaller than a few huge pages gains nothing from them.
constexpr qsizetype HugePagesWorthAsking = qsizetype(8) << 20;

QString cannotRead(const QByteArray& path, const QString& reason)
{
    return QStringLiteral("Cannot read \"%1\": %2").arg(QFile::decodeName(path), reason);
}

// The lease-break signal is SIGIO (fcntl(2), "Leases": "SIGIO by default"), whose default
// action ends the process (signal(7): "Term"). The reader finds out about a break by asking
// for its lease after each chunk, so the signal needs no handling of its own: this one only
// keeps it from being fatal.
void ignoreLeaseBreak(int) {}

void keepLeaseBreakFromKillingUs()
{
    static const bool installed = [] {
        struct sigaction current {};
        sigaction(SIGIO, nullptr, &current);
        // Another part of the program may already handle SIGIO; leave its handler be.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL) {
            struct sigaction quiet {};
            quiet.sa_handler = ignoreLeaseBreak;
            quiet.sa_flags = SA_RESTART;
            sigemptyset(&quiet.sa_mask);
            sigaction(SIGIO, &quiet, nullptr);
        }
        return true;
    }();
    Q_UNUSED(installed);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    ~FileDescriptor() { ::close(fd_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

// A read lease (fcntl F_SETLEASE) held while a regular file is read. Taking it fails with
// EAGAIN while another program has the file open for writing, and a program that opens the
// file for writing while it is held breaks it (fcntl(2), "Leases"): both mean the text may be
// half written. The EAGAIN was measured on Linux 6.18 with a second process holding the file
// open for appending; fcntl(2) lists it only as "prohibited by locks held by other processes".
class ReadLease {
public:
    ReadLease() = default;
    ~ReadLease() { release(); }
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;

    void take(int fd, const QByteArray& path)
    {
        keepLeaseBreakFromKillingUs();
        if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
            fd_ = fd;
            return;
        }
        const int error = errno;
        if (error == EAGAIN)
            throw Error(
                cannotRead(path, QStringLiteral("another program has it open for writing")));
        // The file system or the file's owner allows no lease: read without the check.
        if (error != EINVAL && error != EACCES && error != ENOLCK && error != EPERM)
            throw Error(cannotRead(path, qt_error_string(error)));
    }

    // Throws when a program has opened the file for writing since the lease was taken.
    // While such a writer waits, the kernel reports the lease as already given up (fcntl(2):
    // once a break has begun, F_GETLEASE returns the type the breaker needs, F_UNLCK for a
    // writer); the lease is then released at once so that the writer goes on.
    void checkNoWriter(const QByteArray& path)
    {
        if (fd_ < 0 || fcntl(fd_, F_GETLEASE) == F_RDLCK)
            return;
        release();
        throw Error(cannotRead(
            path, QStringLiteral("another program opened it for writing during the read")));
    }

    void release()
    {
        if (fd_ >= 0)
            fcntl(fd_, F_SETLEASE, F_UNLCK);
        fd_ = -1;
    }

private:
    int fd_ = -1; // the leased file, -1 while no lease is held
};

int openForReading(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw Error(QStringLiteral("Cannot open \"%1\": %2")
                        .arg(QFile::decodeName(path), qt_error_string(error)));
    }
    return fd;
}

// The buffer for a big file is filled straight after it is made (see adviseHugePages).
void backWithHugePages(QByteArray& buffer)
{
    if (buffer.size() >= HugePagesWorthAsking)
        adviseHugePages(buffer.data(), buffer.size());
}

qsizetype readSome(int fd, char* into, qsizetype size, const QByteArray& path)
{
    for (;;) {
        const ssize_t count = ::read(fd, into, std::size_t(size));
        if (count >= 0)
            return count;
        if (errno != EINTR)
            throw Error(cannotRead(path, qt_error_string(errno)));
    }
}

// Reads to the end of the file or its first NUL, whichever comes first, into buffer, whose
// size is the expected length of the file; the buffer grows if the file turns out longer.
void readUntilEnd(int fd, QByteArray& buffer, ReadLease& lease, const QByteArray& path,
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

} // namespace

QByteArray readTextFile(const QByteArray& path)
{
    return readTextFile(path, {});
}

QByteArray readTextFile(const QByteArray& path, const TextArrival& onArrival)
{
    const FileDescriptor file(openForReading(path));
    struct stat status {};
    if (fstat(file.get(), &status) != 0)
        throw Error(cannotRead(path, qt_error_string(errno)));
    if (S_ISDIR(status.st_mode))
        throw Error(cannotRead(path, qt_error_string(EISDIR)));

    try {
        // Only regular files take leases; pipes and devices are read without that check.
        const bool regular = S_ISREG(status.st_mode);
        ReadLease lease;
        if (regular)
            lease.take(file.get(), path);
        QByteArray buffer(regular ? qsizetype(status.st_size) : StreamStartSize, Qt::Uninitialized);
        backWithHugePages(buffer);
        readUntilEnd(file.get(), buffer, lease, path, onArrival);
        return buffer;
    } catch (const std::bad_alloc&) {
        throw Error(cannotRead(path, QStringLiteral("not enough memory")));
    }
}

} // namespace classlib
