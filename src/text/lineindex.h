#pragma once

#include <QtGlobal>

#include <vector>

namespace text {

// The index of where the lines of a TextLines start, and what builds it. Internal to this
// library.

// Where a line's bytes are in its text: from start to end, its end of line left out.
struct LineSpan {
    qint64 start;
    qint64 end;
};

// The lines of a text, found through how many lines end before each page of PageBytes bytes
// of it: 4 bytes per KiB of text whatever the length of its lines, where an offset per line
// would cost half of a word list's text. Line n starts after the n-th line end (see
// linebytes.h), found by looking up the page it is in and reading that page up to it. The
// lookup starts from the pages of the nearest lines in steps of StepLines, so that it reads a
// few neighbouring entries rather than searching them all; the line after the one found last
// on the same thread, or that one again, needs no lookup.
class LineIndex {
public:
    static constexpr qint64 PageBytes = 1024;
    static constexpr qint32 StepLines = 1024;

    LineIndex();
    LineIndex(const LineIndex&) = delete;
    LineIndex& operator=(const LineIndex&) = delete;

    qint32 count() const { return count_; }
    // Where line `line` of text is, for 0 <= line < count(); text is the one indexed.
    LineSpan find(const char* text, qint32 line) const;

private:
    friend class IndexBuilder;

    qint64 startByPage(const char* text, qint32 line) const;
    qint64 pageOfLineEnd(qint32 n) const;

    std::vector<quint32> endsBeforePage_; // entry p: the line ends before byte p * PageBytes
    std::vector<quint32> pageOfStep_;     // entry s: the page of line end (s + 1) * StepLines
    qint32 count_ = 0;
    qint64 textEnd_ = 0; // the first NUL, or the size of the text
    quint64 identity_;   // never the same for two indexes, for the lines found last
};

// Fills an index with what the line cutter finds.
class IndexBuilder {
public:
    IndexBuilder(LineIndex& index, qint32 maxCount);

    // The cutter has come to the first byte of the next page, with `ends` line ends before it.
    // Throws ListError("Unable to insert a line") once they make more than maxCount lines.
    void startPage(qint64 ends);

    // The text ends at textEnd, after `ends` line ends; lastByteEndsLine says whether its last
    // byte is one of them, which then starts no line. Throws as startPage() does.
    void finish(qint64 ends, qint64 textEnd, bool lastByteEndsLine);

private:
    void checkCount(qint64 lines) const;
    // The line ends up to `ends` that are steps are in the last page started.
    void addStepsUpTo(qint64 ends);

    LineIndex& index_;
    qint32 maxCount_;
};

} // namespace text
