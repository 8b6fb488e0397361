#include "text/linecutter.h"

#include "text/linebytes.h"
#include "text/lineindex.h"

#include <bit>

// Where the compiler can build an AVX2 variant beside the baseline one, the cutter picks it
// at run time on processors that have AVX2: it takes 64 bytes in two loads instead of four,
// and counts a block's line ends in one instruction (POPCNT).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LORVIK_CUT_WITH_AVX2 1
#include <immintrin.h>
#endif

namespace text {

namespace {

using Progress = LineCutter::Progress;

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
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return has;
}
#endif

// Tells the index of the page starting at the cutting's position, if one does.
inline void reachPage(IndexBuilder& builder, Progress& progress)
{
    if (progress.position == progress.nextPage) {
        builder.startPage(progress.ends);
        progress.nextPage += LineIndex::PageBytes;
    }
}

// Inlined into each caller, so that it is compiled for that caller's instruction set.
template <ByteMasks (*masksOf)(const char*)>
[[gnu::always_inline]] inline Progress cutBlocks(IndexBuilder& builder, const char* text,
                                                 Progress progress, qint64 until, qint64 known)
{
    for (; progress.position + 64 <= until; progress.position += 64) {
        reachPage(builder, progress);
        const ByteMasks masks = masksOf(text + progress.position);
        if (masks.nul != 0) { // the bytes before the NUL are left to the byte-by-byte loop
            progress.end = progress.position + std::countr_zero(masks.nul);
            return progress;
        }
        const bool lfAfter = lfAt(text, known, progress.position + 64);
        progress.ends += std::popcount(lineEndBits(masks, lfAfter));
    }
    return progress;
}

#if defined(LORVIK_CUT_WITH_AVX2)
__attribute__((target("avx2,popcnt"))) Progress cutBlocksWithAvx2(IndexBuilder& builder,
                                                                  const char* text,
                                                                  Progress progress, qint64 until,
                                                                  qint64 known)
{
    return cutBlocks<avx2Masks>(builder, text, progress, until, known);
}
#endif

Progress cutBlocksOnThisProcessor(IndexBuilder& builder, const char* text, Progress progress,
                                  qint64 until, qint64 known)
{
#if defined(LORVIK_CUT_WITH_AVX2)
    if (processorHasAvx2())
        return cutBlocksWithAvx2(builder, text, progress, until, known);
#endif
    return cutBlocks<masksOf64>(builder, text, progress, until, known);
}

} // namespace

LineCutter::LineCutter(IndexBuilder& builder)
    : builder_(builder)
{
}

void LineCutter::cutAvailable(const char* text, qint64 available)
{
    if (available > 0)
        cutWholeBlocks(text, available - 1, available);
}

void LineCutter::finish(const char* text, qint64 size)
{
    cutWholeBlocks(text, size, size);
    qint64 end = progress_.end >= 0 ? progress_.end : size;
    for (; progress_.position < end; ++progress_.position) {
        reachPage(builder_, progress_);
        if (text[progress_.position] == '\0')
            end = progress_.position;
        else if (endsLine(text, size, progress_.position))
            ++progress_.ends;
    }
    const bool lastByteEndsLine = end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r');
    builder_.finish(progress_.ends, end, lastByteEndsLine);
}

void LineCutter::cutWholeBlocks(const char* text, qint64 until, qint64 known)
{
    if (progress_.end < 0)
        progress_ = cutBlocksOnThisProcessor(builder_, text, progress_, until, known);
}

} // namespace text
