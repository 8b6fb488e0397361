/*
 * Aborts at the first broken rule, going from the text of each line to the three index lists and
 * then to how they nest: chapters within headings within paragraph starts. The nesting checks come
 * last because std::includes needs both its ranges sorted, which checkIndex has established by
 * then.
 */
#pragma once

// The checks every book reader's fuzz target makes of the lines it ends with: what the reader
// is given must be lines it can show and speak, with a shape that points at them.

#include "check.h"

#include "documents/sentences/booklines.h"

#include <QString>

#include <algorithm>

inline void checkIndex(const std::vector<qint32>& index, qsizetype lineCount, const char* name)
{
    // is_sorted lets equal neighbours through, so adjacent_find rejects them: 0, 4, 4 is sorted
    // but fails here.
    FUZZ_CHECK(std::is_sorted(index.begin(), index.end()) &&
                   std::adjacent_find(index.begin(), index.end()) == index.end(),
               "the %s are not in ascending order", name);
    // Being in order, the list needs only its two ends compared. With no lines, any entry fails.
    FUZZ_CHECK(index.empty() || (index.front() >= 0 && index.back() < lineCount),
               "the %s point past the %lld lines", name, qlonglong(lineCount));
}

inline void checkBookLines(const documents::BookLines& book)
{
    for (const QByteArray& line : book.lines) {
        FUZZ_CHECK(!line.isEmpty(), "an empty line");
        FUZZ_CHECK(QUtf8StringView(line).isValidUtf8(), "a line that is not UTF-8");
        // Goes by the array's size, so a NUL in the middle is found too.
        FUZZ_CHECK(std::none_of(line.begin(), line.end(),
                                [](char c) { return c == '\n' || c == '\r' || c == '\0'; }),
                   "a line with a line end or a NUL");
        FUZZ_CHECK(line.size() <= 3 * documents::SentenceCutter::LongestSentence + 3,
                   "a line of %lld bytes", qlonglong(line.size()));
    }
    checkIndex(book.paragraphStarts, book.lines.size(), "paragraph starts");
    checkIndex(book.headings, book.lines.size(), "headings");
    checkIndex(book.chapters, book.lines.size(), "chapters");
    FUZZ_CHECK(std::includes(book.paragraphStarts.begin(), book.paragraphStarts.end(),
                             book.headings.begin(), book.headings.end()),
               "a heading that starts no paragraph");
    FUZZ_CHECK(std::includes(book.headings.begin(), book.headings.end(), book.chapters.begin(),
                             book.chapters.end()),
               "a chapter that is no heading");
    // Gives every line a paragraph to belong to, the last start at or before it.
    FUZZ_CHECK(book.lines.isEmpty() ||
                   (!book.paragraphStarts.empty() && book.paragraphStarts[0] == 0),
               "the first line starts no paragraph");
}
