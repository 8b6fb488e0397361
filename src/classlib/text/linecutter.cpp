#include "classlib/text/linecutter.h"

#include "classlib/text/lineindex.h"

#include <bit>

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

bool lfAt(const char* text, qint64 size, qint64 position)
{
    return position < size && text[position] == '\n';
}

bool endsLine(const char* text, qint64 size, qint64 position)
{
    const char byte = text[position];
    return byte == '\n' || (byte == '\r' && !lfAt(text, size, position + 1));
}

// Where cutting whole blocks stopped, and where a NUL was found (-1 for none).
struct BlocksCut {
    qint64 position;
    qint64 end;
};

// Inlined into each caller, so that it is compiled for that caller's instruction set.
template <ByteMasks (*masksOf64)(const char*)>
[[gnu::always_inline]] inline BlocksCut cutBlocks(IndexBuilder& builder, const char* text,
                                                  qint64 position, qint64 until, qint64 known)
{
    for (; position + 64 <= until; position += 64) {
        const ByteMasks masks = masksOf64(text + position);
        if (masks.nul != 0) // the bytes before the NUL are left to the byte-by-byte loop
            return {position, position + std::countr_zero(masks.nul)};
        const quint64 lfFollows =
            (masks.lf >> 1) | (quint64(lfAt(text, known, position + 64)) << 63);
        for (quint64 ends = masks.lf | (masks.cr & ~lfFollows); ends != 0; ends &= ends - 1)
            builder.addLine(position + std::countr_zero(ends) + 1);
    }
    return {position, -1};
}

#if defined(LORVIK_CUT_WITH_AVX2)
__attribute__((target("avx2"))) BlocksCut cutBlocksWithAvx2(IndexBuilder& builder, const char* text,
                                                            qint64 position, qint64 until,
                                                            qint64 known)
{
    return cutBlocks<avx2Masks>(builder, text, position, until, known);
}
#endif

BlocksCut cutBlocksOnThisProcessor(IndexBuilder& builder, const char* text, qint64 position,
                                   qint64 until, qint64 known)
{
#if defined(LORVIK_CUT_WITH_AVX2)
    if (processorHasAvx2())
        return cutBlocksWithAvx2(builder, text, position, until, known);
#endif
#if defined(__SSE2__)
    return cutBlocks<sse2Masks>(builder, text, position, until, known);
#else
    // Without vector instructions the byte-by-byte loop cuts it all.
    Q_UNUSED(builder);
    Q_UNUSED(text);
    Q_UNUSED(until);
    Q_UNUSED(known);
    return {position, -1};
#endif
}

} // namespace

LineCutter::LineCutter(IndexBuilder& builder)
    : builder_(builder)
{
}

void LineCutter::cutAvailable(const char* text, qint64 available)
{
    if (available == 0)
        return;
    startOnce();
    cutWholeBlocks(text, available - 1, available);
}

qint64 LineCutter::finish(const char* text, qint64 size)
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

void LineCutter::startOnce()
{
    if (!started_)
        builder_.addLine(0);
    started_ = true;
}

void LineCutter::cutWholeBlocks(const char* text, qint64 until, qint64 known)
{
    if (end_ >= 0)
        return;
    const BlocksCut cut = cutBlocksOnThisProcessor(builder_, text, position_, until, known);
    position_ = cut.position;
    end_ = cut.end;
}

} // namespace classlib
