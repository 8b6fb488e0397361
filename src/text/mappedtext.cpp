#include "text/mappedtext.h"

#include "logging/categories.h"
#include "text/error.h"
#include "text/hugepages.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/magic.h>
#include <new>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <system_error>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcText, logging::text, QtInfoMsg)

namespace text {

namespace {

// The pages are brought in this much at a time; between pieces the lease is checked, so a
// program that opens the file for writing meanwhile waits at most one piece.
constexpr std::size_t ArrivalBytes = std::size_t(4) << 20;
// The move goes a huge page at a time: each piece is one fresh huge page where the kernel has
// one, and the address space it replaces is aligned to take it whole.
constexpr std::size_t MoveBytes = HugePageSize;

std::size_t wholePages(qint64 bytes)
{
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    return (std::size_t(bytes) + page - 1) / page * page;
}

std::system_error systemFailure(const char* what)
{
    return std::system_error(errno, std::generic_category(), what);
}

bool onLocalFileSystem(int fd)
{
    struct statfs fileSystem {};
    if (fstatfs(fd, &fileSystem) != 0)
        return false;
    switch (fileSystem.f_type) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// Of the `reserved` bytes mapped at area, keeps `length` from the first huge page boundary on
// and gives the rest back.
char* keepAligned(void* area, std::size_t reserved, std::size_t length)
{
    const auto first = reinterpret_cast<quintptr>(area);
    const quintptr aligned = (first + HugePageSize - 1) & ~quintptr(HugePageSize - 1);
    if (aligned > first)
        munmap(area, aligned - first);
    const quintptr end = aligned + length;
    if (first + reserved > end)
        munmap(reinterpret_cast<void*>(end), first + reserved - end);
    return reinterpret_cast<char*>(aligned);
}

// Maps the file at a huge page boundary, so that the move's huge pages fit where its pages
// were.
char* mapAligned(int fd, std::size_t length)
{
    const std::size_t reserved = length + HugePageSize;
    void* area =
        mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED)
        throw std::bad_alloc();
    char* const start = keepAligned(area, reserved, length);
    if (mmap(start, length, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        const std::system_error failure = systemFailure("cannot map it");
        munmap(start, length);
        throw failure;
    }
    return start;
}

// Fresh pages at a huge page boundary, advised to be huge pages.
char* mapFresh(std::size_t length)
{
    const std::size_t reserved = length + HugePageSize;
    void* area =
        mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        throw std::bad_alloc();
    char* const start = keepAligned(area, reserved, length);
    adviseHugePages(start, qsizetype(length));
    return start;
}

// How long the kernel lets a writer wait for the lease (fcntl(2), "Leases"); 0 where it cannot
// tell.
int leaseBreakSeconds()
{
    QFile setting(QStringLiteral("/proc/sys/fs/lease-break-time"));
    if (!setting.open(QIODevice::ReadOnly))
        return 0;
    return setting.readAll().trimmed().toInt();
}

// Moving a gigabyte takes about a second; ten leave room for a busy machine.
constexpr int LeastLeaseBreakSeconds = 10;

// MADV_POPULATE_READ came with Linux 5.14; before it, pages come in as they are first read, and
// one that cannot be read kills the process then. An advice the kernel does not know is refused
// before the range is looked at, so an empty range asks.
bool kernelBringsPagesIn()
{
    static const bool can = [] {
        static char page[1] __attribute__((aligned(4096)));
        return madvise(page, 0, MADV_POPULATE_READ) == 0;
    }();
    return can;
}

// The move must not take a processor from the reading that has just begun.
void giveWayToTheReading()
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(gettid()));
    if (errno == 0)
        setpriority(PRIO_PROCESS, id_t(gettid()), std::min(nice + 10, 19));
}

} // namespace

MappedText::Pages::Pages(char* start, std::size_t length)
    : start(start)
    , length(length)
{
}

MappedText::Pages::~Pages()
{
    if (length > 0)
        munmap(start, length);
}

void MappedText::Pages::shrinkTo(std::size_t newLength)
{
    if (newLength < length)
        munmap(start + newLength, length - newLength);
    length = std::min(length, newLength);
}

void MappedText::Pages::dropFront(std::size_t dropped)
{
    start += dropped;
    length -= dropped;
}

bool MappedText::suits(int fd, qint64 size, const ReadLease& lease)
{
    return size >= SmallestMapped && lease.held() && onLocalFileSystem(fd) &&
           kernelBringsPagesIn() && leaseBreakSeconds() >= LeastLeaseBreakSeconds &&
           GuardedPages::available();
}

MappedText::MappedText(posix::FileDescriptor file, ReadLease lease, qint64 size,
                       const QByteArray& path, const TextArrival& onArrival)
    : file_(std::move(file))
    , lease_(std::move(lease))
    , text_(mapAligned(file_.get(), wholePages(size)), wholePages(size))
    , guarded_(text_.start, text_.length)
    , ownMemory_(mapFresh(wholePages(size)), wholePages(size))
    , textSize_(size)
{
    try {
        bringPagesIn(path, onArrival);
    } catch (...) {
        if (onArrival)
            onArrival({}); // the pages go: nothing may read them any more
        throw;
    }
    // What lies past a NUL is never read.
    guarded_.shrinkTo(wholePages(textSize_));
    text_.shrinkTo(wholePages(textSize_));
    ownMemory_.shrinkTo(text_.length);
    startMove();
}

MappedText::~MappedText()
{
    stopping_.store(true, std::memory_order_relaxed);
    if (mover_.joinable())
        mover_.join();
}

void MappedText::bringPagesIn(const QByteArray& path, const TextArrival& onArrival)
{
    for (qint64 in = 0; in < textSize_;) {
        const auto piece = qint64(std::min(ArrivalBytes, std::size_t(textSize_ - in)));
        // A page that cannot be read fails here, with the reason, rather than killing the
        // process when it is first read.
        if (madvise(text_.start + in, std::size_t(piece), MADV_POPULATE_READ) != 0) {
            const int error = errno == EFAULT ? EIO : errno;
            throw Error(cannotRead(path, qt_error_string(error)));
        }
        lease_.checkNoWriter(path);
        // Nothing after a NUL is part of the text.
        if (const void* nul = std::memchr(text_.start + in, '\0', std::size_t(piece))) {
            textSize_ = static_cast<const char*>(nul) - text_.start;
            return;
        }
        in += piece;
        if (onArrival)
            onArrival(QByteArrayView(text_.start, in));
    }
}

// Where no thread can be started, the move is made at once.
void MappedText::startMove()
{
    try {
        mover_ = std::thread([this] {
            giveWayToTheReading();
            moveIntoOwnMemory();
        });
    } catch (const std::system_error&) {
        moveIntoOwnMemory();
    }
}

// Should a piece fail to move, which only a kernel out of memory for its own records of the
// program's memory would make happen, the rest stays mapped and the lease held: a writer then
// waits as long as the kernel lets it.
void MappedText::moveIntoOwnMemory() noexcept
{
    try {
        for (std::size_t offset = 0; offset < text_.length; offset += MoveBytes) {
            if (stopping_.load(std::memory_order_relaxed))
                return;
            movePiece(offset, std::min(MoveBytes, text_.length - offset));
        }
    } catch (const std::exception& failure) {
        qCWarning(lcText).noquote() << "A large text stays on its file's pages:" << failure.what();
        return;
    }
    if (guarded_.lostPages())
        qCWarning(lcText) << "A large text's file lost pages before they were moved (another "
                             "program cut it short, or they could not be read): they read as "
                             "nothing";
    lease_.release();
    file_.close();
}

// The piece is copied into its own memory, which then takes its place in one step (mremap): a
// thread reading the text meanwhile sees the same bytes before and after. Its own memory lies
// at the same offset from a huge page boundary as the piece, and pieces moved one after the
// other join up into one mapping again.
void MappedText::movePiece(std::size_t offset, std::size_t length)
{
    char* const copy = ownMemory_.start;
    std::memcpy(copy, text_.start + offset, length);
    if (mprotect(copy, length, PROT_READ) != 0)
        throw systemFailure("cannot make the copy read-only");
    // A page lost meanwhile is not zeroed over the copy just put in its place.
    guarded_.replaceFront(length, [&] {
        if (mremap(copy, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, text_.start + offset) ==
            MAP_FAILED)
            throw systemFailure("cannot put the copy in place");
    });
    ownMemory_.dropFront(length);
}

} // namespace text
