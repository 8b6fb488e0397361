#pragma once

#include "classlib/text/openfile.h"
#include "classlib/text/textfile.h"

#include <atomic>
#include <cstddef>
#include <thread>

namespace classlib {

// A large text file's bytes, its pages mapped from the page cache so that its lines can be cut
// as soon as they are in, then moved piece by piece into memory of the program's own on a
// thread of its own, where the mapped pages were. Internal to this library.
//
// Reading a file into fresh memory costs more than reading the file: every fresh page is
// cleared before the read fills it, and on a virtual machine may first have to be given back
// by the host. The mapped pages are the page cache's own, in already. But they would change
// with the file, and reading one that the file no longer has kills the process (SIGBUS): the
// file's read lease is held until the move is done, so that no program has the file open for
// writing meanwhile; one that opens it waits until then, well under a second for hundreds of
// megabytes.
class MappedText {
public:
    // A smaller file reads in a few milliseconds: mapping it gains nothing worth its lease.
    static constexpr qint64 SmallestMapped = qint64(8) << 20;

    // Whether the open regular file fd of `size` bytes is worth mapping and safe to map: large
    // enough, under the lease held, and on a local file system, where every change to a file
    // goes through the page cache that the lease guards (a network or FUSE file can change on
    // its server, where no lease sees it).
    static bool suits(int fd, qint64 size, const ReadLease& lease);

    // Maps the file, whose lease is held, and brings its pages in up to its first NUL, telling
    // onArrival as they come; then starts the move. Throws as readTextFile does.
    MappedText(FileDescriptor file, ReadLease lease, qint64 size, const QByteArray& path,
               const TextArrival& onArrival);
    // Stops the move where it is.
    ~MappedText();
    MappedText(const MappedText&) = delete;
    MappedText& operator=(const MappedText&) = delete;

    const char* data() const { return pages_.start; }
    qint64 size() const { return textSize_; }

private:
    // Whole pages of address space, given back when this goes.
    struct Pages {
        Pages() = default;
        Pages(char* start, std::size_t length);
        ~Pages();
        Pages(const Pages&) = delete;
        Pages& operator=(const Pages&) = delete;

        void shrinkTo(std::size_t length);

        char* start = nullptr;
        std::size_t length = 0;
    };

    void bringPagesIn(const QByteArray& path, const TextArrival& onArrival);
    void moveIntoOwnMemory() noexcept;
    void movePiece(std::size_t offset, std::size_t length);

    FileDescriptor file_;
    ReadLease lease_; // given up once the move is done, before the file is closed
    Pages pages_;
    qint64 textSize_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread mover_; // last: it starts once everything above is ready
};

} // namespace classlib
