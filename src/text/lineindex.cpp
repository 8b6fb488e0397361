#include "text/lineindex.h"

#include "text/error.h"
#include "text/linebytes.h"

#include <algorithm>
#include <atomic>
#include <bit>

namespace text {

namespace {

// Where the n-th line end at or after `from` is (n >= 1), plus one: where the line after it
// starts. There are at least n before `end`.
qint64 afterLineEnds(const char* text, qint64 from, qint64 end, qint64 n)
{
    for (; from + 64 <= end; from += 64) {
        quint64 ends = lineEndBits(masksOf64(text + from), lfAt(text, end, from + 64));
        const int found = std::popcount(ends);
        if (found < n) {
            n -= found;
            continue;
        }
        for (; n > 1; --n)
            ends &= ends - 1;
        return from + std::countr_zero(ends) + 1;
    }
    for (; from < end; ++from) {
        if (endsLine(text, end, from) && --n == 0)
            return from + 1;
    }
    return end;
}

// Where the line starting at `from` ends: its first CR or LF, or the end of the text. Most lines
// are short: 16 bytes at a time.
qint64 lineEndFrom(const char* text, qint64 from, qint64 end)
{
#if defined(__SSE2__)
    const __m128i lfs = _mm_set1_epi8('\n');
    const __m128i crs = _mm_set1_epi8('\r');
    for (; from + 16 <= end; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
        const int breaks =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lfs), _mm_cmpeq_epi8(bytes, crs)));
        if (breaks != 0)
            return from + std::countr_zero(unsigned(breaks));
    }
#endif
    while (from < end && text[from] != '\n' && text[from] != '\r')
        ++from;
    return from;
}

// Where the line after the one that ends at `lineEnd` (a CR or an LF) starts.
qint64 nextLineStart(const char* text, qint64 lineEnd, qint64 textEnd)
{
    // A line that ran to the end of the text has none after it: past pages lost to a file cut
    // short (read as zeros, with no line ends), the lines the index counts are empty there, as
    // startByPage finds them, and nothing past the text is read.
    if (lineEnd >= textEnd)
        return textEnd;
    return lineEnd + 1 + qint64(text[lineEnd] == '\r' && lfAt(text, textEnd, lineEnd + 1));
}

// Every index is told apart from all those before it, so that a thread's last line found is
// never taken for a line of a later index built where an earlier one was.
std::atomic<quint64> nextIdentity{1};

// The line each thread found last, and in which index. Lines are mostly asked for one after
// the other (the type-ahead search goes through them all, the list paints its rows, the
// reader reads on) or the same one again (a screen reader's questions about the current
// line): the next one is then found by reading past this one's end of line, with no lookup.
struct LastFound {
    quint64 index = 0; // none
    qint32 line = 0;
    LineSpan span{0, 0};
};
thread_local LastFound lastFound;

} // namespace

LineIndex::LineIndex()
    : identity_(nextIdentity.fetch_add(1, std::memory_order_relaxed))
{
}

LineSpan LineIndex::find(const char* text, qint32 line) const
{
    LastFound& last = lastFound;
    if (last.index == identity_ && last.line == line)
        return last.span;
    const qint64 start = last.index == identity_ && last.line + 1 == line
                             ? nextLineStart(text, last.span.end, textEnd_)
                             : startByPage(text, line);
    last = {identity_, line, {start, lineEndFrom(text, start, textEnd_)}};
    return last.span;
}

// Line n > 0 starts after the n-th line end.
qint64 LineIndex::startByPage(const char* text, qint32 line) const
{
    if (line == 0)
        return 0;
    const qint64 page = pageOfLineEnd(line);
    return afterLineEnds(text, page * PageBytes, textEnd_, line - qint64(endsBeforePage_[page]));
}

// The n-th line end is in the last page with fewer than n ends before it. That page lies
// between those of the steps around n.
qint64 LineIndex::pageOfLineEnd(qint32 n) const
{
    const std::size_t step = std::size_t(n / StepLines);
    const std::size_t lowest = step > 0 ? pageOfStep_[step - 1] : 0;
    const std::size_t highest =
        step < pageOfStep_.size() ? pageOfStep_[step] : endsBeforePage_.size() - 1;
    const auto pages = endsBeforePage_.begin();
    return std::upper_bound(pages + qsizetype(lowest) + 1, pages + qsizetype(highest) + 1,
                            quint32(n - 1)) -
           pages - 1;
}

IndexBuilder::IndexBuilder(LineIndex& index, qint32 maxCount)
    : index_(index)
    , maxCount_(maxCount)
{
}

void IndexBuilder::startPage(qint64 ends)
{
    // Every line end but one in the text's last byte starts a line after the first: there are
    // at least as many lines as ends.
    checkCount(ends);
    addStepsUpTo(ends);
    index_.endsBeforePage_.push_back(quint32(ends));
}

void IndexBuilder::finish(qint64 ends, qint64 textEnd, bool lastByteEndsLine)
{
    const qint64 lines = textEnd == 0 ? 0 : 1 + ends - qint64(lastByteEndsLine);
    checkCount(lines);
    addStepsUpTo(ends);
    index_.count_ = qint32(lines);
    index_.textEnd_ = textEnd;
}

void IndexBuilder::addStepsUpTo(qint64 ends)
{
    std::vector<quint32>& steps = index_.pageOfStep_;
    while (qint64(steps.size() + 1) * LineIndex::StepLines <= ends)
        steps.push_back(quint32(index_.endsBeforePage_.size() - 1));
}

void IndexBuilder::checkCount(qint64 lines) const
{
    if (lines > maxCount_)
        throw ListError(QStringLiteral("Unable to insert a line"));
}

} // namespace text
