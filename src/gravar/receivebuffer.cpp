/*
 * Keeps the bytes not yet taken between begin_ and end_ of one anonymous mapping, which the caller
 * fills through room() and added().
 */
#include "receivebuffer.h"

#include <cstring>
#include <new>
#include <sys/mman.h>

namespace gravar {

ReceiveBuffer::ReceiveBuffer(qsizetype capacity)
    : capacity_(capacity)
{
    void* memory =
        mmap(nullptr, size_t(capacity), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    madvise(memory, size_t(capacity), MADV_DONTFORK);
    memory_ = static_cast<char*>(memory);
}

ReceiveBuffer::~ReceiveBuffer()
{
    munmap(memory_, size_t(capacity_));
}

std::span<char> ReceiveBuffer::room(qsizetype wanted)
{
    // Moves bytes only when the tail is too short, which makes spans obtained earlier stale.
    if (capacity_ - end_ < wanted && begin_ > 0) {
        std::memmove(memory_, memory_ + begin_, size_t(end_ - begin_));
        end_ -= begin_;
        begin_ = 0;
    }
    return {memory_ + end_, size_t(std::min(wanted, capacity_ - end_))};
}

// Only offsets change here, so Reader::take can still copy its payload afterwards.
void ReceiveBuffer::take(qsizetype count)
{
    begin_ += count;
    if (begin_ == end_)
        begin_ = end_ = 0;
}

} // namespace gravar
