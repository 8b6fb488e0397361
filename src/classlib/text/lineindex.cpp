/*
 * Packs line starts into chunks as the cutting finds them. IndexBuilder gathers them in its
 * buffer, and seal() stores them as 32-bit offsets in room from OffsetArena, or as 64-bit starts
 * when they span too far. finish() must come last: LineIndex::start() finds a chunk by shifting
 * the line number, so only the last chunk may be short.
 */
#include "classlib/text/lineindex.h"

#include "classlib/text/error.h"
#include "classlib/text/hugepages.h"

#include <algorithm>
#include <limits>

namespace classlib {

namespace {

constexpr std::align_val_t BlockAlignment{HugePageSize};
constexpr qint32 LargestBlockCount = qint32(8 << 20) / qint32(sizeof(quint32));

} // namespace

OffsetArena::OffsetArena()
    : nextBlockCount_(LineIndex::ChunkLines)
{
}

quint32* OffsetArena::allocate(qint32 count)
{
    // What is left of the old block goes unused; offsets already handed out stay valid, as blocks
    // are freed only with the arena.
    if (count > left_)
        addBlock(std::max(count, nextBlockCount_));
    quint32* room = next_;
    next_ += count;
    left_ -= count;
    return room;
}

void OffsetArena::FreeBlock::operator()(quint32* block) const
{
    ::operator delete[](block, BlockAlignment);
}

void OffsetArena::addBlock(qint32 count)
{
    auto* block = static_cast<quint32*>(::operator new[](sizeof(quint32) * count, BlockAlignment));
    blocks_.emplace_back(block);
    adviseHugePages(block, qsizetype(sizeof(quint32)) * count);
    next_ = block;
    left_ = count;
    // Block counts go 4096, 8192 and so on up to 2097152, which is 8 MiB of offsets.
    nextBlockCount_ = std::min(2 * count, LargestBlockCount);
}

IndexBuilder::IndexBuilder(LineIndex& index, qint32 maxCount)
    : index_(index)
    , maxCount_(maxCount)
{
}

void IndexBuilder::finish()
{
    if (filled_ > 0)
        seal();
}

// The count is checked a chunk at a time: too many lines fail the whole text anyway.
void IndexBuilder::seal()
{
    if (qint64(index_.count) + filled_ > maxCount_)
        throw ListError(QStringLiteral("Unable to insert a line"));
    LineIndex::Chunk chunk;
    chunk.base = pending_[0];
    // Starts come in ascending order, so this is the chunk's largest offset.
    const qint64 span = pending_[filled_ - 1] - chunk.base;
    if (span <= qint64(std::numeric_limits<quint32>::max())) {
        quint32* offsets = index_.offsetRoom.allocate(filled_);
        for (qint32 i = 0; i < filled_; ++i)
            offsets[i] = quint32(pending_[i] - chunk.base);
        chunk.offsets = offsets;
    } else {
        chunk.starts = std::make_unique_for_overwrite<qint64[]>(std::size_t(filled_));
        std::copy(pending_, pending_ + filled_, chunk.starts.get());
    }
    index_.chunks.push_back(std::move(chunk));
    index_.count += filled_;
    filled_ = 0;
}

} // namespace classlib
