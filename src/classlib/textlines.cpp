#include "classlib/textlines.h"

#include "classlib/error.h"

#include <bit>
#include <deque>

#if defined(__SSE2__)
#include <emmintrin.h>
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
#if defined(__SSE2__)
        for (; position + 64 <= size_; position += 64) {
            const Masks masks = masksOf64(position);
            if (masks.nul != 0) {
                end = position + std::countr_zero(masks.nul);
                break; // the bytes before the NUL are left to the loop below
            }
            for (quint64 ends = masks.lineEnds; ends != 0; ends &= ends - 1)
                builder_.addLine(position + std::countr_zero(ends) + 1);
        }
#endif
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

#if defined(__SSE2__)
    struct Masks {
        quint64 lineEnds;
        quint64 nul;
    };

    Masks masksOf64(qint64 position) const
    {
        const __m128i lfs = _mm_set1_epi8('\n');
        const __m128i crs = _mm_set1_epi8('\r');
        const __m128i nuls = _mm_setzero_si128();
        quint64 lf = 0;
        quint64 cr = 0;
        quint64 nul = 0;
        const auto add16 = [&](int offset) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_ + position + offset));
            const auto bits = [&](__m128i wanted) {
                return quint64(quint16(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))))
                       << offset;
            };
            lf |= bits(lfs);
            cr |= bits(crs);
            nul |= bits(nuls);
        };
        add16(0);
        add16(16);
        add16(32);
        add16(48);
        const quint64 lfFollows = (lf >> 1) | (quint64(lfAt(position + 64)) << 63);
        return {lf | (cr & ~lfFollows), nul};
    }
#endif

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
