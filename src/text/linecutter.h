#pragma once

#include <QtGlobal>

namespace text {

class IndexBuilder;

// Finds where a text ends (its first NUL, else its size) and counts the lines that end before
// each page of the line index, for a TextLines. Internal to this library.
//
// This runs over the whole file at start-up, so it makes one pass, 64 bytes at a time as bit
// masks (SSE2, or AVX2 where the processor has it), and only counts the bits of the bytes that
// end lines (see linebytes.h): no work per line. It can start on a text whose end has not been
// read yet, and go on as more comes in.
class LineCutter {
public:
    explicit LineCutter(IndexBuilder& builder);

    // Cuts what can be cut of text[0, available) but has not been yet: whole blocks of 64
    // bytes, each with the byte after it in (it tells whether a CR ends a line). The text may
    // have moved since the last call; only its bytes from where the cutting stopped are read.
    void cutAvailable(const char* text, qint64 available);

    // Cuts the rest of the text, now read whole, and finishes the index.
    void finish(const char* text, qint64 size);

    // How far the cutting is.
    struct Progress {
        qint64 position = 0; // the bytes before it are cut
        qint64 ends = 0;     // the line ends among them
        qint64 nextPage = 0; // where the next page of the index starts
        qint64 end = -1;     // where a NUL was found, if one was
    };

private:
    // Cuts the whole 64-byte blocks that end at or before `until`, up to a NUL if one comes
    // (which then becomes the end); what is left is for the byte-by-byte loop. Bytes up to
    // `known` are in.
    void cutWholeBlocks(const char* text, qint64 until, qint64 known);

    IndexBuilder& builder_;
    Progress progress_;
};

} // namespace text
