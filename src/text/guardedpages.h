#pragma once

#include <cstddef>
#include <functional>

namespace text {

// A range of a mapped file whose pages, should the file lose them, read as zeros rather than
// end the process. Internal to this library.
//
// Reading a mapped page past the end of its file, or one that cannot be brought back in, sends
// the process SIGBUS, whose default action ends it (mmap(2)). MappedText keeps writers waiting
// with its file's read lease, but the kernel takes the lease away after
// /proc/sys/fs/lease-break-time: a reader stopped meanwhile (Ctrl-Z), or starved on a busy
// machine, finds the pages it had not moved yet gone when it goes on. While a range is guarded,
// SIGBUS for a read in it maps fresh zeroed pages over the rest of the range, from the page that
// faulted, and the read is made again. Once a page is lost the file is no longer the text that
// was opened: all that follows reads as zeros, the same wherever a thread looks, and the
// mapping stays one piece, where zeroing page by page would split it up to the kernel's limit
// of mappings for a large file cut short. Any other SIGBUS goes on to the handler there was
// before (AddressSanitizer's, say), or ends the process as it would have.
//
// The front of the range may be replaced by memory of the program's own as it is moved there:
// that part is no longer guarded.
class GuardedPages {
public:
    // How many ranges may be guarded at a time: a reader holds one large text at a time, or two
    // while one replaces the other.
    static constexpr int Most = 32;

    // Whether another range can be guarded now.
    static bool available();

    // Guards the `length` bytes at start, which are mapped, from now until this goes. Throws
    // std::system_error when Most ranges are guarded already.
    GuardedPages(char* start, std::size_t length);
    // Once it returns, nothing is mapped into the range any more.
    ~GuardedPages();
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;

    // The range ends `length` bytes from its start; called before the rest is unmapped.
    void shrinkTo(std::size_t length);

    // Calls replace, which puts memory of the program's own over the range's next `length`
    // bytes, while no lost page is zeroed (which would map zeros over what it has just put
    // there); then that part is no longer guarded. What replace throws goes on, and the part
    // stays guarded.
    void replaceFront(std::size_t length, const std::function<void()>& replace);

    // Whether a page of the range was lost, and reads as zeros.
    bool lostPages() const;

private:
    int slot_;
};

} // namespace text
