/*
 * Flattens blocks into numbered UTF-8 lines and keeps the book's shape as indexes into them. Each
 * block's text is cleaned, then cut by length if it is a heading or into sentences if not. Indexes
 * are noted as lines are appended, so each list stays ascending, which the binary searches behind
 * the lookups rely on.
 */
#include "documents/sentences/booklines.h"

#include "documents/xhtml/bodywalker.h"

#include <algorithm>

namespace documents {

namespace {

bool contains(const std::vector<qint32>& lines, qint32 line)
{
    return std::binary_search(lines.begin(), lines.end(), line);
}

} // namespace

bool BookLines::startsParagraph(qint32 line) const
{
    return contains(paragraphStarts, line);
}

bool BookLines::isHeading(qint32 line) const
{
    return contains(headings, line);
}

bool BookLines::isChapter(qint32 line) const
{
    return contains(chapters, line);
}

void BookLines::append(const BookLines& more)
{
    const auto firstLine = qint32(lines.size());
    lines += more.lines;
    for (auto [into, from] :
         {std::pair{&paragraphStarts, &more.paragraphStarts}, std::pair{&headings, &more.headings},
          std::pair{&chapters, &more.chapters}})
        for (qint32 line : *from)
            into->push_back(firstLine + line);
}

BookLineWriter::BookLineWriter(const QString& language)
    : sentences_(language)
{
}

void BookLineWriter::add(const Block& block)
{
    const QString text = spokenText(block.text);
    if (text.isEmpty())
        return;
    const auto first = qint32(book_.lines.size());
    if (block.kind == Block::Kind::Heading) {
        // A heading is one line, unless it is long past any title's length.
        for (const QString& piece : cutLongText(text, SentenceCutter::LongestSentence))
            addLine(piece);
        // Only the first line of a heading cut in pieces is marked. The text is not empty here, so
        // that line exists.
        book_.headings.push_back(first);
        if (block.level == 1)
            book_.chapters.push_back(first);
    } else {
        for (const QString& sentence : sentences_.cut(text))
            addLine(sentence);
    }
    if (qint32(book_.lines.size()) > first)
        book_.paragraphStarts.push_back(first);
}

void BookLineWriter::addLine(const QString& text)
{
    book_.lines.append(text.toUtf8());
}

BookLines BookLineWriter::take()
{
    // Leaves an empty book behind, so the next block's line numbers start at 0 again.
    return std::exchange(book_, {});
}

} // namespace documents
