#include "classlib/textshape.h"

#include "documents/text/textbook.h"
#include "text/codepage.h"

#include <QPromise>
#include <QtConcurrent>

#include <algorithm>

namespace classlib {

namespace {

// How often the finding looks whether it is to stop, in lines.
constexpr qint32 CancelCheckInterval = 4096;

std::optional<qint32> atOrBefore(const std::vector<qint32>& starts, qint32 line)
{
    const auto after = std::upper_bound(starts.begin(), starts.end(), line);
    if (after == starts.begin())
        return std::nullopt;
    return *std::prev(after);
}

std::optional<qint32> firstAfter(const std::vector<qint32>& starts, qint32 line)
{
    const auto after = std::upper_bound(starts.begin(), starts.end(), line);
    if (after == starts.end())
        return std::nullopt;
    return *after;
}

bool isBlankByte(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\v' || byte == '\f' || byte == '\r';
}

// A line of nothing but blanks, or none, ends a paragraph.
bool isBlank(QByteArrayView line)
{
    return std::all_of(line.begin(), line.end(), isBlankByte);
}

// A line that may be a heading, for the first characters that begin one (all of them ASCII,
// which every 8-bit code page and UTF-8 write as themselves).
bool mayBeHeading(QByteArrayView line)
{
    const auto first = std::find_if_not(line.begin(), line.end(), isBlankByte);
    return first != line.end() && uchar(*first) < 0x80 && documents::mayBeginTextHeading(*first);
}

// A line that may be a heading, with what the rule needs to know of it.
struct Candidate {
    qint32 line;
    bool betweenEmptyLines;
    std::optional<int> levelAlone;  // its level as a line standing alone
    std::optional<int> levelInText; // its level within a paragraph
};

} // namespace

std::optional<qint32> TextShape::paragraphAtOrBefore(qint32 line) const
{
    if (everyLineIsAParagraph)
        return line >= 0 ? std::optional<qint32>(line) : std::nullopt;
    return atOrBefore(paragraphStarts, line);
}

std::optional<qint32> TextShape::paragraphAfter(qint32 line, qint32 lineCount) const
{
    if (everyLineIsAParagraph)
        return line + 1 < lineCount ? std::optional<qint32>(std::max(line + 1, 0)) : std::nullopt;
    return firstAfter(paragraphStarts, line);
}

std::optional<qint32> TextShape::chapterAtOrBefore(qint32 line) const
{
    return atOrBefore(chapters, line);
}

std::optional<qint32> TextShape::chapterAfter(qint32 line) const
{
    return firstAfter(chapters, line);
}

TextShape shapeOfText(const text::TextLines& lines, const text::CodePage& codePage,
                      const std::function<bool()>& cancelled)
{
    TextShape shape;
    std::vector<Candidate> candidates;
    const qint32 count = lines.count();
    bool previousBlank = true;
    bool textSeen = false;
    bool emptyLineWithinText = false;
    bool blankSinceText = false;
    std::optional<Candidate> waiting; // a candidate until the line after it is seen
    for (qint32 line = 0; line < count; ++line) {
        if (line % CancelCheckInterval == 0 && cancelled && cancelled())
            return shape;
        const QByteArrayView bytes = lines.at(line);
        const bool blank = isBlank(bytes);
        if (waiting) {
            waiting->betweenEmptyLines = waiting->betweenEmptyLines && blank;
            candidates.push_back(*waiting);
            waiting.reset();
        }
        if (blank) {
            blankSinceText = textSeen;
            previousBlank = true;
            continue;
        }
        emptyLineWithinText = emptyLineWithinText || blankSinceText;
        textSeen = true;
        if (previousBlank)
            shape.paragraphStarts.push_back(line);
        if (mayBeHeading(bytes)) {
            const QString text = codePage.toUnicode(bytes);
            const Candidate candidate{line, previousBlank, documents::textHeadingLevel(text, true),
                                      documents::textHeadingLevel(text, false)};
            // Only a line with a heading's level either way is kept: a text whose every line
            // begins as a heading may (a log's "L"s) would keep as many candidates as lines.
            if (candidate.levelAlone || candidate.levelInText)
                waiting = candidate;
        }
        previousBlank = false;
    }
    if (waiting)
        candidates.push_back(*waiting);
    shape.everyLineIsAParagraph = !emptyLineWithinText;
    if (shape.everyLineIsAParagraph)
        shape.paragraphStarts.clear();
    std::vector<qint32> headings;
    for (const Candidate& candidate : candidates) {
        const bool alone = shape.everyLineIsAParagraph || candidate.betweenEmptyLines;
        const std::optional<int> level = alone ? candidate.levelAlone : candidate.levelInText;
        if (!level)
            continue;
        headings.push_back(candidate.line);
        if (*level == 1)
            shape.chapters.push_back(candidate.line);
    }
    // A heading within a paragraph starts a paragraph of its own, and so does the line after it.
    if (!shape.everyLineIsAParagraph) {
        std::vector<qint32> starts;
        for (const qint32 heading : headings) {
            starts.push_back(heading);
            if (heading + 1 < count && !isBlank(lines.at(heading + 1)))
                starts.push_back(heading + 1);
        }
        std::vector<qint32> merged;
        merged.reserve(shape.paragraphStarts.size() + starts.size());
        std::merge(shape.paragraphStarts.begin(), shape.paragraphStarts.end(), starts.begin(),
                   starts.end(), std::back_inserter(merged));
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        shape.paragraphStarts = std::move(merged);
    }
    return shape;
}

TextShapeIndex::~TextShapeIndex()
{
    stop();
}

void TextShapeIndex::start(const text::TextLines& lines, const text::CodePage& codePage)
{
    stop();
    finding_ = QtConcurrent::run([&lines, &codePage](QPromise<TextShape>& promise) {
        promise.addResult(
            shapeOfText(lines, codePage, [&promise] { return promise.isCanceled(); }));
    });
}

void TextShapeIndex::stop()
{
    finding_.cancel();
    finding_.waitForFinished();
    finding_ = {};
    shape_.reset();
}

const TextShape& TextShapeIndex::shape()
{
    if (!shape_) {
        finding_.waitForFinished();
        shape_ = finding_.isValid() && finding_.resultCount() > 0 ? finding_.result() : TextShape{};
    }
    return *shape_;
}

} // namespace classlib
