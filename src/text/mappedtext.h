#pragma once

#include "text/guardedpages.h"
#include "text/openfile.h"
#include "text/textfile.h"

#include <atomic>
#include <cstddef>
#include <thread>

namespace text {

// A large text file's bytes, its pages mapped from the page cache so that its lines can be cut
// as soon as they are in, then moved piece by piece into memory of the program's own on a
// thread of its own, where the mapped pages were. Internal to this library.
//
// Reading a file into fresh memory costs more than reading the file: every fresh page is
// cleared before the read fills it, and on a virtual machine may first have to be given back
// by the host. The mapped pages are the page cache's own, in already. But they would change
// with the file: the file's read lease is held until the move is done, so that no program has
// the file open for writing meanwhile. One that opens it waits until then: about a second for a
// gigabyte. The kernel lets a writer wait at most /proc/sys/fs/lease-break-time seconds (45 by
// default) before it takes the lease away; a file is mapped only where that leaves the move
// ample time. A reader held up longer than that (stopped with Ctrl-Z, say) may find that pages
// it had not moved yet have gone with the file; reading one would kill the process (SIGBUS),
// so the pages are guarded (GuardedPages): those lost read as zeros, and what was moved before
// stays as it was.
class MappedText {
public:
    // A smaller file reads in a few milliseconds: mapping it gains nothing worth its lease.
    static constexpr qint64 SmallestMapped = qint64(8) << 20;

    // Whether the open file fd of `size` bytes is worth mapping and safe to map: large
    // enough, under the lease held (so a regular file), on a local file system, where every change
    // to a file goes through the page cache that the lease guards (a network or FUSE file can
    // change on its server, where no lease sees it), and on a kernel that says when a page cannot
    // be read as it brings the pages in, rather than killing the process when the page is first
    // read; and while fewer than GuardedPages::Most large texts are held.
    static bool suits(int fd, qint64 size, const ReadLease& lease);

    // Maps the file, whose lease is held, and brings its pages in up to its first NUL, telling
    // onArrival as they come; then starts the move. Throws as readTextFile does; onArrival is
    // then told that the pages go (with an empty view) before they do.
    MappedText(posix::FileDescriptor file, ReadLease lease, qint64 size, const QByteArray& path,
               const TextArrival& onArrival);
    // Stops the move where it is.
    ~MappedText();
    MappedText(const MappedText&) = delete;
    MappedText& operator=(const MappedText&) = delete;

    const char* data() const { return text_.start; }
    qint64 size() const { return textSize_; }

private:
    // Whole pages of address space, given back when this goes.
    struct Pages {
        Pages(char* start, std::size_t length);
        ~Pages();
        Pages(const Pages&) = delete;
        Pages& operator=(const Pages&) = delete;

        void shrinkTo(std::size_t length);
        // The first `length` bytes are no longer this one's to give back.
        void dropFront(std::size_t length);

        char* start;
        std::size_t length;
    };

    void bringPagesIn(const QByteArray& path, const TextArrival& onArrival);
    void startMove();
    void moveIntoOwnMemory() noexcept;
    void movePiece(std::size_t offset, std::size_t length);

    posix::FileDescriptor file_;
    ReadLease lease_;      // given up once the move is done, before the file is closed
    Pages text_;           // the file's pages, then those moved in their place
    GuardedPages guarded_; // text_'s pages still the file's
    // Made before the pages are brought in, so that the move cannot run out of memory half
    // way; each piece of it goes where the file's pages were as it is moved.
    Pages ownMemory_;
    qint64 textSize_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread mover_; // last: it starts once everything above is ready
};

} // namespace text
