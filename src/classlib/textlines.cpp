#include "classlib/textlines.h"

#include "classlib/error.h"

#include <bit>
#include <deque>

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

// Where each line starts. A chunk keeps 32-bit offsets from its first start, about 4 bytes
// per line; only a chunk spanning 4 GiB or more (a gigantic line) needs 64-bit starts.
// Where a line ends is derived from where the next one starts.
struct LineIndex {
    struct Chunk {
        qint64 base = 0;
        std::unique_ptr<quint32[]> offsets; // from base, when the chunk spans less than 4 GiB
        std::unique_ptr<qint64[]> starts;   // otherwise
    };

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
            chunk.offsets = std::make_unique_for_overwrite<quint32[]>(std::size_t(filled_));
            for (qint32 i = 0; i < filled_; ++i)
                chunk.offsets[i] = quint32(pending_[i] - chunk.base);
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
// masks: the time goes on the lines, not on the bytes between them.
class LineCutter {
public:
    LineCutter(const char* text, qint64 size, IndexBuilder& builder)
        : text_(text)
        , size_(size)
        , builder_(builder)
    {
    }

    // Returns the end of the text.
    qint64 cut()
    {
        if (size_ == 0)
            return 0;
        builder_.addLine(0);
        qint64 position = 0;
        qint64 end = size_;
        cutWholeBlocks(position, end);
        for (; position < end; ++position) {
            if (text_[position] == '\0')
                end = position;
            else if (endsLine(position))
                builder_.addLine(position + 1);
        }
        builder_.dropLineStartingAt(end);
        return end;
    }

private:
    bool endsLine(qint64 position) const
    {
        const char byte = text_[position];
        return byte == '\n' || (byte == '\r' && !lfAt(position + 1));
    }

    bool lfAt(qint64 position) const { return position < size_ && text_[position] == '\n'; }

    // Cuts the whole 64-byte blocks from position on, up to a NUL if one comes (which then
    // becomes the end); the bytes left after position are for the byte-by-byte loop.
    void cutWholeBlocks(qint64& position, qint64& end)
    {
#if defined(LORVIK_CUT_WITH_AVX2)
        if (processorHasAvx2()) {
            cutBlocksWithAvx2(position, end);
            return;
        }
#endif
#if defined(__SSE2__)
        cutBlocks<sse2Masks>(position, end);
#endif
        Q_UNUSED(position);
        Q_UNUSED(end);
    }

#if defined(LORVIK_CUT_WITH_AVX2)
    __attribute__((target("avx2"))) void cutBlocksWithAvx2(qint64& position, qint64& end)
    {
        cutBlocks<avx2Masks>(position, end);
    }
#endif

    // Inlined into each caller, so that it is compiled for that caller's instruction set.
    template <ByteMasks (*masksOf64)(const char*)>
    [[gnu::always_inline]] inline void cutBlocks(qint64& position, qint64& end)
    {
        for (; position + 64 <= size_; position += 64) {
            const ByteMasks masks = masksOf64(text_ + position);
            if (masks.nul != 0) {
                end = position + std::countr_zero(masks.nul);
                return; // the bytes before the NUL are left to the byte-by-byte loop
            }
            const quint64 lfFollows = (masks.lf >> 1) | (quint64(lfAt(position + 64)) << 63);
            for (quint64 ends = masks.lf | (masks.cr & ~lfFollows); ends != 0; ends &= ends - 1)
                builder_.addLine(position + std::countr_zero(ends) + 1);
        }
    }

    const char* text_;
    qint64 size_;
    IndexBuilder& builder_;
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
    IndexBuilder builder(*index, maxCount_);
    index->textEnd = LineCutter(text.constData(), text.size(), builder).cut();
    builder.finish();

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
