#include "classlib/text/mappedtext.h"

#include "classlib/text/error.h"
#include "classlib/text/hugepages.h"
#include "logging/categories.h"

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

namespace classlib {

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
        munmap(start, length);
        throw std::bad_alloc();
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
        throw systemFailure("cannot make room for it");
    char* const start = keepAligned(area, reserved, length);
    adviseHugePages(start, qsizetype(length));
    return start;
}

// The move must not take a processor from the reading that has just begun.
void giveWayToTheReading()
{
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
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

bool MappedText::suits(int fd, qint64 size, const ReadLease& lease)
{
    return size >= SmallestMapped && lease.held() && onLocalFileSystem(fd);
}

MappedText::MappedText(FileDescriptor file, ReadLease lease, qint64 size, const QByteArray& path,
                       const TextArrival& onArrival)
    : file_(std::move(file))
    , lease_(std::move(lease))
    , pages_(mapAligned(file_.get(), wholePages(size)), wholePages(size))
    , textSize_(size)
{
    bringPagesIn(path, onArrival);
    // What lies past a NUL is never read.
    pages_.shrinkTo(wholePages(textSize_));
    mover_ = std::thread([this] { moveIntoOwnMemory(); });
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
        // process when it is first read. EINVAL: a kernel without MADV_POPULATE_READ, where
        // the pages come in as the cutting first reads them.
        if (madvise(pages_.start + in, std::size_t(piece), MADV_POPULATE_READ) != 0 &&
            errno != EINVAL) {
            const int error = errno == EFAULT ? EIO : errno;
            throw Error(cannotRead(path, qt_error_string(error)));
        }
        lease_.checkNoWriter(path);
        // Nothing after a NUL is part of the text.
        if (const void* nul = std::memchr(pages_.start + in, '\0', std::size_t(piece))) {
            textSize_ = static_cast<const char*>(nul) - pages_.start;
            return;
        }
        in += piece;
        if (onArrival)
            onArrival(QByteArrayView(pages_.start, in));
    }
}

// Should a piece fail to move (no memory left), the rest stays mapped and the lease held, so
// that the file still cannot change under the text.
void MappedText::moveIntoOwnMemory() noexcept
{
    giveWayToTheReading();
    try {
        for (std::size_t offset = 0; offset < pages_.length; offset += MoveBytes) {
            if (stopping_.load(std::memory_order_relaxed))
                return;
            movePiece(offset, std::min(MoveBytes, pages_.length - offset));
        }
    } catch (const std::exception& failure) {
        qCWarning(lcText).noquote()
            << "A large text stays mapped, and its file closed to writers:" << failure.what();
        return;
    }
    lease_.release();
    file_.close();
}

// The piece is copied into fresh pages, which then take its place in one step (mremap): a
// thread reading the text meanwhile sees the same bytes before and after.
void MappedText::movePiece(std::size_t offset, std::size_t length)
{
    char* const target = pages_.start + offset;
    Pages fresh(mapFresh(length), length);
    std::memcpy(fresh.start, target, length);
    if (mprotect(fresh.start, length, PROT_READ) != 0)
        throw systemFailure("cannot make the copy read-only");
    if (mremap(fresh.start, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, target) == MAP_FAILED)
        throw systemFailure("cannot put the copy in place");
    fresh.start = nullptr;
    fresh.length = 0;
}

} // namespace classlib
