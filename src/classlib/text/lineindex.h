#pragma once

#include <QtGlobal>

#include <deque>
#include <memory>
#include <new>
#include <vector>

namespace classlib {

// The index of where the lines of a TextLines start, and what builds it. Internal to this
// library.

// Room for the chunks' offsets, handed out from a few large blocks, each twice the one
// before up to 8 MiB: a big index is then backed by huge pages and faults once per 2 MiB,
// where one allocation per chunk would fault every 4 KiB, which for ten million lines takes
// longer than cutting them.
class OffsetArena {
public:
    OffsetArena();
    OffsetArena(const OffsetArena&) = delete;
    OffsetArena& operator=(const OffsetArena&) = delete;

    quint32* allocate(qint32 count);

private:
    struct FreeBlock {
        void operator()(quint32* block) const;
    };

    void addBlock(qint32 count);

    std::vector<std::unique_ptr<quint32[], FreeBlock>> blocks_;
    quint32* next_ = nullptr;
    qint32 left_ = 0;
    qint32 nextBlockCount_; // the first block holds one chunk
};

// Where each line starts. Lines are indexed in chunks of ChunkLines, so the index grows a
// chunk at a time and never moves what it already holds. A chunk keeps 32-bit offsets from
// its first start, about 4 bytes per line; only a chunk spanning 4 GiB or more (a gigantic
// line) needs 64-bit starts. Where a line ends is derived from where the next one starts.
struct LineIndex {
    static constexpr int ChunkShift = 12;
    static constexpr qint32 ChunkLines = qint32(1) << ChunkShift;
    static constexpr qint32 ChunkMask = ChunkLines - 1;

    struct Chunk {
        qint64 base = 0;
        const quint32* offsets = nullptr; // from base, when the chunk spans less than 4 GiB
        std::unique_ptr<qint64[]> starts; // otherwise
    };

    OffsetArena offsetRoom;
    std::deque<Chunk> chunks; // a deque, so adding a chunk never copies the others
    qint32 count = 0;
    qint64 textEnd = 0; // the first NUL, or the size of the text

    qint64 start(qint32 line) const
    {
        const Chunk& chunk = chunks[std::size_t(line >> ChunkShift)];
        const qint32 slot = line & ChunkMask;
        return chunk.offsets ? chunk.base + chunk.offsets[slot] : chunk.starts[slot];
    }
};

// Collects line starts in a fixed buffer and seals each full chunk into the index. A chunk
// is sealed only when the next line comes, so that the last line stays open to be dropped.
class IndexBuilder {
public:
    IndexBuilder(LineIndex& index, qint32 maxCount);

    void addLine(qint64 start)
    {
        if (filled_ == LineIndex::ChunkLines)
            seal();
        pending_[filled_++] = start;
    }

    // An end of line at the very end of the text starts no line.
    void dropLineStartingAt(qint64 end)
    {
        if (filled_ > 0 && pending_[filled_ - 1] == end)
            --filled_;
    }

    // Seals the last chunk. Throws ListError("Unable to insert a line") past maxCount, as
    // addLine() may.
    void finish();

private:
    void seal();

    LineIndex& index_;
    qint32 maxCount_;
    qint32 filled_ = 0;
    qint64 pending_[LineIndex::ChunkLines];
};

} // namespace classlib
