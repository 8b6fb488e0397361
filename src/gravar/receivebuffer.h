#pragma once

#include <QtGlobal>

#include <span>

namespace gravar {

// Bytes come in at the end and go out at the front, in memory of a fixed size that worker
// processes forked later do not get: a worker shares every page of this process that it is
// forked with, and each page this process then writes would first be copied for it (and the
// other processors told to forget it). The sound passing through on its way from the workers
// to the file would be copied that way again after every fork.
class ReceiveBuffer {
public:
    // Throws std::bad_alloc when the memory cannot be had.
    explicit ReceiveBuffer(qsizetype capacity);
    ~ReceiveBuffer();
    ReceiveBuffer(const ReceiveBuffer&) = delete;
    ReceiveBuffer& operator=(const ReceiveBuffer&) = delete;

    std::span<const char> data() const { return {memory_ + begin_, size_t(end_ - begin_)}; }
    qsizetype size() const { return end_ - begin_; }
    // Room at the end for at least `wanted` bytes, at most what is left of the capacity: the
    // bytes not yet taken move to the front first. Then added() says how many came in.
    std::span<char> room(qsizetype wanted);
    void added(qsizetype count) { end_ += count; }
    void take(qsizetype count);
    void clear() { begin_ = end_ = 0; }

private:
    char* memory_ = nullptr;
    qsizetype capacity_ = 0;
    qsizetype begin_ = 0;
    qsizetype end_ = 0;
};

} // namespace gravar
