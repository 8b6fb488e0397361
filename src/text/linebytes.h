#pragma once

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace text {

// The bytes that end lines, found 64 at a time as bit masks, for the line cutter and the line
// index. Internal to this library.
//
// A byte ends a line when it is an LF, or a CR that no LF follows (the LF of a CR LF ends that
// line); the next line starts after it.

// The bytes of a 64-byte block that are LF, CR and NUL, one bit each, lowest byte first.
struct ByteMasks {
    quint64 lf;
    quint64 cr;
    quint64 nul;
};

// The masks of text[0, 64), with the instructions every x86-64 processor has (SSE2), else a
// byte at a time.
inline ByteMasks masksOf64(const char* block)
{
    ByteMasks masks{0, 0, 0};
#if defined(__SSE2__)
    const __m128i lfs = _mm_set1_epi8('\n');
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i nuls = _mm_setzero_si128();
    for (int offset = 0; offset < 64; offset += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + offset));
        const auto bits = [&](__m128i wanted) {
            return quint64(quint16(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))) << offset;
        };
        masks.lf |= bits(lfs);
        masks.cr |= bits(crs);
        masks.nul |= bits(nuls);
    }
#else
    for (int offset = 0; offset < 64; ++offset) {
        const quint64 bit = quint64(1) << offset;
        masks.lf |= block[offset] == '\n' ? bit : 0;
        masks.cr |= block[offset] == '\r' ? bit : 0;
        masks.nul |= block[offset] == '\0' ? bit : 0;
    }
#endif
    return masks;
}

// The bytes of a block that end lines, given whether an LF comes right after the block.
inline quint64 lineEndBits(const ByteMasks& masks, bool lfAfter)
{
    const quint64 lfFollows = (masks.lf >> 1) | (quint64(lfAfter) << 63);
    return masks.lf | (masks.cr & ~lfFollows);
}

// Whether text[position] is an LF; bytes from `size` on are not there.
inline bool lfAt(const char* text, qint64 size, qint64 position)
{
    return position < size && text[position] == '\n';
}

// Whether text[position], one of the text's first `size` bytes, ends a line.
inline bool endsLine(const char* text, qint64 size, qint64 position)
{
    const char byte = text[position];
    return byte == '\n' || (byte == '\r' && !lfAt(text, size, position + 1));
}

} // namespace text
