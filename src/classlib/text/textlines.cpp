#include "classlib/text/textlines.h"

#include "classlib/text/error.h"
#include "classlib/text/hugepages.h"
#include "classlib/text/textfile.h"

#include <bit>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Where the compiler can build an AVX2 variant beside the baseline one, the cutter picks it
// at run time on processors that have AVX2: it takes 64 bytes in two loads instead of four.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LORVIK_CUT_WITH_AVX2 1
#include <immintrin.h>
#endif

namespace classlib {

namespace {

// Lines are indexed in chunks of this many, so the index grows a chunk at a time and
// never moves what it already holds.
constexpr int ChunkShift = 12;
constexpr qint32 ChunkLines = qint32(1) << ChunkShift;
constexpr qint32 ChunkMask = ChunkLines - 1;

// Room for the chunks' offsets, handed out from a few large blocks, each twice the one
// before up to 8 MiB: a big index is then backed by huge pages and faults once per 2 MiB,
// where one allocation per chunk would fault every 4 KiB, which for ten million lines takes
// longer than cutting them.
class OffsetArena {
public:
    OffsetArena() = default;
    OffsetArena(const OffsetArena&) = delete;
    OffsetArena& operator=(const OffsetArena&) = delete;

    quint32* allocate(qint32 count)
    {
        if (count > left_)
            addBlock(std::max(count, nextBlockCount_));
        quint32* room = next_;
        next_ += count;
        left_ -= count;
        return room;
    }

private:
    struct FreeBlock {
        void operator()(quint32* block) const { ::operator delete[](block, Alignment); }
    };
    static constexpr std::align_val_t Alignment{HugePageSize};
    static constexpr qint32 LargestBlockCount = qint32(8 << 20) / qint32(sizeof(quint32));

    void addBlock(qint32 count)
    {
        auto* block = static_cast<quint32*>(::operator new[](sizeof(quint32) * count, Alignment));
        blocks_.emplace_back(block);
        adviseHugePages(block, qsizetype(sizeof(quint32)) * count);
        next_ = block;
        left_ = count;
        nextBlockCount_ = std::min(2 * count, LargestBlockCount);
    }

    std::vector<std::unique_ptr<quint32[], FreeBlock>> blocks_;
    quint32* next_ = nullptr;
    qint32 left_ = 0;
    qint32 nextBlockCount_ = ChunkLines;
};

// Where each line starts. A chunk keeps 32-bit offsets from its first start, about 4 bytes
// per line; only a chunk spanning 4 GiB or more (a gigantic line) needs 64-bit starts.
// Where a line ends is derived from where the next one starts.
struct LineIndex {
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
    IndexBuilder(LineIndex& index, qint32 maxCount)
        : index_(index)
        , maxCount_(maxCount)
    {
    }

    void addLine(qint64 start)
    {
        if (filled_ == ChunkLines)
            seal();
        pending_[filled_++] = start;
    }

    // An end of line at the very end of the text starts no line.
    void dropLineStartingAt(qint64 end)
    {
        if (filled_ > 0 && pending_[filled_ - 1] == end)
            --filled_;
    }

    void finish()
    {
        if (filled_ > 0)
            seal();
    }

private:
    // The count is checked a chunk at a time: too many lines fail the whole text anyway.
    void seal()
    {
        if (qint64(index_.count) + filled_ > maxCount_)
            throw ListError(QStringLiteral("Unable to insert a line"));
        LineIndex::Chunk chunk;
        chunk.base = pending_[0];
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

    LineIndex& index_;
    qint32 maxCount_;
    qint32 filled_ = 0;
    qint64 pending_[ChunkLines];
};

// The bytes of a 64-byte block that are LF, CR and NUL, one bit each, lowest byte first.
struct ByteMasks {
    quint64 lf;
    quint64 cr;
    quint64 nul;
};

#if defined(__SSE2__)
ByteMasks sse2Masks(const char* block)
{
    const __m128i lfs = _mm_set1_epi8('\n');
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i nuls = _mm_setzero_si128();
    ByteMasks masks{0, 0, 0};
    for (int offset = 0; offset < 64; offset += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + offset));
        const auto bits = [&](__m128i wanted) {
            return quint64(quint16(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))) << offset;
        };
        masks.lf |= bits(lfs);
        masks.cr |= bits(crs);
        masks.nul |= bits(nuls);
    }
    return masks;
}
#endif

#if defined(LORVIK_CUT_WITH_AVX2)
__attribute__((target("avx2"))) inline quint64 avx2Bits(__m256i low, __m256i high, char wanted)
{
    const __m256i all = _mm256_set1_epi8(wanted);
    return quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, all)))) |
           (quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, all)))) << 32);
}

__attribute__((target("avx2"))) inline ByteMasks avx2Masks(const char* block)
{
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
    return {avx2Bits(low, high, '\n'), avx2Bits(low, high, '\r'), avx2Bits(low, high, '\0')};
}

bool processorHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Finds where the text ends (its first NUL, else its size) and where each line starts.
// A byte ends a line when it is an LF, or a CR that no LF follows (the LF of a CR LF ends
// that line); the next line starts after it.
//
// This runs over the whole file at start-up, so it makes one pass, 64 bytes at a time as bit
// masks: the time goes on the lines, not on the bytes between them. It can start on a text
// whose end has not been read yet, and go on as more comes in.
class LineCutter {
public:
    explicit LineCutter(IndexBuilder& builder)
        : builder_(builder)
    {
    }

    // Cuts what can be cut of text[0, available) but has not been yet: whole blocks of 64
    // bytes, each with the byte after it in (it tells whether a CR ends a line). The text may
    // have moved since the last call; only its bytes from where the cutting stopped are read.
    void cutAvailable(const char* text, qint64 available)
    {
        if (available == 0)
            return;
        startOnce();
        cutWholeBlocks(text, available - 1, available);
    }

    // Cuts the rest of the text, now read whole; returns where the text ends.
    qint64 finish(const char* text, qint64 size)
    {
        if (size == 0)
            return 0;
        startOnce();
        cutWholeBlocks(text, size, size);
        qint64 end = end_ >= 0 ? end_ : size;
        for (; position_ < end; ++position_) {
            if (text[position_] == '\0')
                end = position_;
            else if (endsLine(text, size, position_))
                builder_.addLine(position_ + 1);
        }
        builder_.dropLineStartingAt(end);
        return end;
    }

private:
    void startOnce()
    {
        if (!started_)
            builder_.addLine(0);
        started_ = true;
    }

    static bool lfAt(const char* text, qint64 size, qint64 position)
    {
        return position < size && text[position] == '\n';
    }

    static bool endsLine(const char* text, qint64 size, qint64 position)
    {
        const char byte = text[position];
        return byte == '\n' || (byte == '\r' && !lfAt(text, size, position + 1));
    }

    // Cuts the whole 64-byte blocks that end at or before `until`, up to a NUL if one comes
    // (which then becomes the end); what is left is for the byte-by-byte loop. Bytes up to
    // `known` are in.
    void cutWholeBlocks(const char* text, qint64 until, qint64 known)
    {
        if (end_ >= 0)
            return;
#if defined(LORVIK_CUT_WITH_AVX2)
        if (processorHasAvx2()) {
            cutBlocksWithAvx2(text, until, known);
            return;
        }
#endif
#if defined(__SSE2__)
        cutBlocks<sse2Masks>(text, until, known);
#endif
        Q_UNUSED(text);
        Q_UNUSED(until);
        Q_UNUSED(known);
    }

#if defined(LORVIK_CUT_WITH_AVX2)
    __attribute__((target("avx2"))) void cutBlocksWithAvx2(const char* text, qint64 until,
                                                           qint64 known)
    {
        cutBlocks<avx2Masks>(text, until, known);
    }
#endif

    // Inlined into each caller, so that it is compiled for that caller's instruction set.
    template <ByteMasks (*masksOf64)(const char*)>
    [[gnu::always_inline]] inline void cutBlocks(const char* text, qint64 until, qint64 known)
    {
        for (; position_ + 64 <= until; position_ += 64) {
            const ByteMasks masks = masksOf64(text + position_);
            if (masks.nul != 0) {
                end_ = position_ + std::countr_zero(masks.nul);
                return; // the bytes before the NUL are left to the byte-by-byte loop
            }
            const quint64 lfFollows =
                (masks.lf >> 1) | (quint64(lfAt(text, known, position_ + 64)) << 63);
            for (quint64 ends = masks.lf | (masks.cr & ~lfFollows); ends != 0; ends &= ends - 1)
                builder_.addLine(position_ + std::countr_zero(ends) + 1);
        }
    }

    IndexBuilder& builder_;
    bool started_ = false;
    qint64 position_ = 0; // the bytes before it are cut
    qint64 end_ = -1;     // where a NUL was found, if one was
};

// Cuts a text on a thread of its own while the calling thread reads the rest of it.
class BackgroundCutter {
public:
    explicit BackgroundCutter(LineCutter& cutter)
        : cutter_(cutter)
        , thread_([this] { run(); })
    {
    }

    ~BackgroundCutter() { stop(); }
    BackgroundCutter(const BackgroundCutter&) = delete;
    BackgroundCutter& operator=(const BackgroundCutter&) = delete;

    // The text read so far (see TextArrival); rethrows what the cutting threw, which ends the
    // read. Once the text moves, the rest is left to the caller.
    void arrived(QByteArrayView readSoFar)
    {
        if (readSoFar.isEmpty()) {
            stop();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            if (failure_)
                std::rethrow_exception(failure_);
            if (stopping_)
                return;
            text_ = readSoFar.data();
            available_ = readSoFar.size();
        }
        changed_.notify_one();
    }

    // Waits until what arrived is cut; rethrows what the cutting threw.
    void finish()
    {
        stop();
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    void run()
    {
        qint64 cut = 0; // what has been handed to the cutter
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || available_ != cut; });
            if (available_ == cut)
                return; // stopping, and all that arrived is cut
            const char* text = text_;
            cut = available_;
            lock.unlock();
            try {
                cutter_.cutAvailable(text, cut);
            } catch (...) {
                lock.lock();
                failure_ = std::current_exception();
                return;
            }
            lock.lock();
        }
    }

    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

    LineCutter& cutter_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* text_ = nullptr;
    qint64 available_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_; // last: it starts once everything above is ready
};

bool isEndOfLine(char c)
{
    return c == '\n' || c == '\r';
}

// The length of the end of line just before position, 0 when there is none.
qint64 endOfLineBefore(const char* text, qint64 position)
{
    if (position == 0 || !isEndOfLine(text[position - 1]))
        return 0;
    if (text[position - 1] == '\n' && position >= 2 && text[position - 2] == '\r')
        return 2;
    return 1;
}

} // namespace

struct TextLines::Index : LineIndex {};

TextLines::TextLines(qint32 maxCount)
    : maxCount_(maxCount)
{
}

TextLines::~TextLines() = default;
TextLines::TextLines(TextLines&&) noexcept = default;
TextLines& TextLines::operator=(TextLines&&) noexcept = default;

void TextLines::setText(QByteArray text)
{
    clear(); // the old text goes before the new index is built, to keep the peak low
    auto index = std::make_unique<Index>();
    auto builder = std::make_unique<IndexBuilder>(*index, maxCount_);
    index->textEnd = LineCutter(*builder).finish(text.constData(), text.size());
    builder->finish();

    text_ = std::move(text);
    index_ = std::move(index);
}

void TextLines::readFile(const QByteArray& path)
{
    clear(); // the old text goes before the new one is read, to keep the peak low
    auto index = std::make_unique<Index>();
    auto builder = std::make_unique<IndexBuilder>(*index, maxCount_);
    LineCutter cutter(*builder);
    QByteArray text;
    {
        BackgroundCutter background(cutter);
        text = readTextFile(path, [&](QByteArrayView readSoFar) { background.arrived(readSoFar); });
        background.finish();
    }
    index->textEnd = cutter.finish(text.constData(), text.size());
    builder->finish();

    text_ = std::move(text);
    index_ = std::move(index);
}

void TextLines::clear()
{
    index_.reset();
    text_ = QByteArray();
}

qint32 TextLines::count() const
{
    return index_ ? index_->count : 0;
}

QByteArrayView TextLines::at(qint32 index) const
{
    const qint32 lineCount = count();
    if (index < 0 || index >= lineCount)
        throw ListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    const char* bytes = text_.constData();
    const qint64 start = index_->start(index);
    const qint64 next = index + 1 < lineCount ? index_->start(index + 1) : index_->textEnd;
    return QByteArrayView(bytes + start, next - endOfLineBefore(bytes, next) - start);
}

} // namespace classlib
