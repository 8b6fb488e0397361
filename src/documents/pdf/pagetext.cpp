#include "documents/pdf/pagetext.h"

#include <poppler-page.h>

#include <QRegularExpression>

#include <algorithm>

namespace documents::pdf {

namespace {

// A page is rarely more than a few thousand words; beyond this many the rest of a hostile page
// is left out, so that grouping them stays quick.
constexpr size_t wordsPerPageLimit = 100'000;
// Words whose middles are this near, in their height, stand on one line.
constexpr double sameLineTolerance = 0.45;
// A gap between two words this wide, in the line's height, is a column gap (or the space before
// a contents entry's page number), never a space between words; justified lines stretch their
// spaces to about one height at the most.
constexpr double columnGapHeights = 1.6;

struct Word {
    QString text;
    QRectF box;
    bool spaceAfter = false;
};

QString toQString(const std::basic_string<unsigned short>& text)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data()),
                              qsizetype(text.size()));
}

std::vector<Word> readWords(const poppler::page& page)
{
    std::vector<Word> words;
    for (const poppler::text_box& box : page.text_list()) {
        if (words.size() == wordsPerPageLimit)
            break;
        const poppler::rectf r = box.bbox();
        if (!(r.width() > 0 && r.height() > 0))
            continue;
        QString text = toQString(box.text());
        if (text.trimmed().isEmpty())
            continue;
        words.push_back(
            {std::move(text), QRectF(r.x(), r.y(), r.width(), r.height()), box.has_space_after()});
    }
    return words;
}

double middle(const QRectF& box)
{
    return box.top() + box.height() / 2;
}

// The words grouped by height, each group sorted from left to right.
std::vector<std::vector<Word>> wordsByHeight(std::vector<Word> words)
{
    std::sort(words.begin(), words.end(),
              [](const Word& a, const Word& b) { return middle(a.box) < middle(b.box); });
    std::vector<std::vector<Word>> rows;
    double rowMiddle = 0;
    double rowHeight = 0;
    for (Word& word : words) {
        const double height = std::min(word.box.height(), rowHeight);
        if (rows.empty() || middle(word.box) - rowMiddle > sameLineTolerance * height) {
            rows.emplace_back();
            rowMiddle = middle(word.box);
            rowHeight = word.box.height();
        }
        rows.back().push_back(std::move(word));
    }
    for (auto& row : rows)
        std::sort(row.begin(), row.end(),
                  [](const Word& a, const Word& b) { return a.box.left() < b.box.left(); });
    return rows;
}

double medianHeight(const std::vector<Word>& words, size_t from, size_t to)
{
    std::vector<double> heights;
    for (size_t i = from; i < to; ++i)
        heights.push_back(words[i].box.height());
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return heights[heights.size() / 2];
}

TextLine lineOf(const std::vector<Word>& row, size_t from, size_t to)
{
    TextLine line;
    for (size_t i = from; i < to; ++i) {
        const Word& word = row[i];
        if (i > from) {
            const bool apart = row[i - 1].spaceAfter ||
                               word.box.left() - row[i - 1].box.right() > 0.15 * word.box.height();
            if (apart)
                line.text += QLatin1Char(' ');
        }
        line.text += word.text;
        line.box = line.box.isNull() ? word.box : line.box.united(word.box);
    }
    line.height = medianHeight(row, from, to);
    return line;
}

bool isBareNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^(\\d{1,5}|[ivxlcdm]{1,8})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return number.match(text).hasMatch();
}

// A row of words cut at its wide gaps into one line per column. A page number set apart at the
// row's end, after a title, makes the title a contents entry and is left out.
void addLines(const std::vector<Word>& row, std::vector<TextLine>& lines)
{
    const size_t first = lines.size();
    const double height = medianHeight(row, 0, row.size());
    size_t from = 0;
    for (size_t i = 1; i <= row.size(); ++i) {
        if (i < row.size() &&
            row[i].box.left() - row[i - 1].box.right() <= columnGapHeights * height)
            continue;
        lines.push_back(lineOf(row, from, i));
        from = i;
    }
    for (size_t i = first; i < lines.size(); ++i) {
        const ContentsEntry entry = contentsEntry(lines[i].text);
        if (entry.found) {
            lines[i].text = entry.title;
            lines[i].contentsEntry = true;
        }
    }
    if (lines.size() - first >= 2 && isBareNumber(lines.back().text)) {
        lines.pop_back();
        lines.back().contentsEntry = true;
    }
    lines.erase(std::remove_if(lines.begin() + qsizetype(first), lines.end(),
                               [](const TextLine& line) { return line.text.isEmpty(); }),
                lines.end());
}

} // namespace

ContentsEntry contentsEntry(const QString& text)
{
    // Most lines have no leader: they are told apart before the expression is tried.
    const bool mayHaveLeader = text.contains(QLatin1String("..")) ||
                               text.contains(QLatin1String(". .")) ||
                               text.contains(QChar(0x2026)) || text.contains(QChar(0x00B7)) ||
                               text.contains(QLatin1String("___"));
    if (!mayHaveLeader)
        return {};
    // A leader is three dots or more (spaced or not, or an ellipsis), or a run of underscores,
    // and then the page number, in Arabic or Roman figures.
    static const QRegularExpression leader(
        QStringLiteral("^(.*?)[\\s.]*(?:(?:[.·…]\\s*){3,}|_{3,})\\s*(\\d{1,5}|[ivxlcdm]{1,8})$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = leader.match(text);
    if (!match.hasMatch())
        return {};
    return {true, match.captured(1).trimmed()};
}

PageText readPageText(const poppler::page& page)
{
    const poppler::rectf size = page.page_rect();
    PageText text{QSizeF(size.width(), size.height()), {}};
    for (const auto& row : wordsByHeight(readWords(page)))
        addLines(row, text.lines);
    return text;
}

} // namespace documents::pdf
