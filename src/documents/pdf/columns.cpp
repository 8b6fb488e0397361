#include "documents/pdf/columns.h"

#include <algorithm>
#include <cmath>

namespace documents::pdf {

namespace {

struct Gap {
    double left = 0;
    double right = 0;
};

// Lines on each side of a gap, side by side, before it counts as a column gap: fewer would
// take a table's cells or a short caption beside a figure for columns.
constexpr int sideBySideLines = 3;
// Pages with more lines than this, or more candidate gaps, are read as one column: finding
// columns compares lines pairwise, and no real page comes near.
constexpr size_t linesLimit = 3'000;
constexpr size_t candidateGapsLimit = 16;
// The share of the page's lines that may cross a column gap: titles and paragraphs above or
// below the columns.
constexpr double crossingShare = 0.35;

double medianLineHeight(const std::vector<TextLine>& lines)
{
    std::vector<double> heights;
    for (const TextLine& line : lines)
        heights.push_back(line.height);
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return heights[heights.size() / 2];
}

bool crosses(const TextLine& line, const Gap& gap)
{
    return line.box.left() < gap.left && line.box.right() > gap.right;
}

bool sideBySide(const TextLine& a, const TextLine& b)
{
    return a.box.top() < b.box.bottom() && b.box.top() < a.box.bottom();
}

// Whether enough lines stand left of the gap beside a line right of it.
bool separatesColumns(const std::vector<TextLine>& lines, const Gap& gap)
{
    int pairs = 0;
    for (const TextLine& left : lines) {
        if (left.box.right() > gap.left)
            continue;
        const bool beside = std::any_of(lines.begin(), lines.end(), [&](const TextLine& right) {
            return right.box.left() >= gap.right && sideBySide(left, right);
        });
        if (beside && ++pairs == sideBySideLines)
            return true;
    }
    return false;
}

// The vertical gaps inside the text's width that few lines cross, found on a coverage count of
// the page's width at one point's resolution.
std::vector<Gap> columnGaps(const std::vector<TextLine>& lines)
{
    if (lines.size() > linesLimit)
        return {};
    double textLeft = lines.front().box.left();
    double textRight = lines.front().box.right();
    for (const TextLine& line : lines) {
        textLeft = std::min(textLeft, line.box.left());
        textRight = std::max(textRight, line.box.right());
    }
    // No page is wider than a few metres; a hostile one is read as one column.
    const int width = int(std::ceil(textRight - textLeft));
    if (width < 2 || width > 20'000)
        return {};
    std::vector<int> coverage(size_t(width) + 1, 0);
    for (const TextLine& line : lines) {
        const int from = int(line.box.left() - textLeft);
        const int to = std::min(width, int(line.box.right() - textLeft));
        for (int x = from; x <= to; ++x)
            ++coverage[size_t(x)];
    }
    const int crossingLimit = int(crossingShare * double(lines.size()));
    const double narrowest = 0.8 * medianLineHeight(lines);
    std::vector<Gap> gaps;
    size_t candidates = 0;
    int x = 0;
    while (x <= width && candidates < candidateGapsLimit) {
        if (coverage[size_t(x)] > crossingLimit) {
            ++x;
            continue;
        }
        const int start = x;
        while (x <= width && coverage[size_t(x)] <= crossingLimit)
            ++x;
        const Gap gap{textLeft + start, textLeft + x - 1};
        const bool inside = start > 0 && x <= width;
        if (!inside || gap.right - gap.left < narrowest)
            continue;
        ++candidates;
        if (separatesColumns(lines, gap))
            gaps.push_back(gap);
    }
    return gaps;
}

bool above(const TextLine& a, const TextLine& b)
{
    return a.box.top() < b.box.top() || (a.box.top() == b.box.top() && a.box.left() < b.box.left());
}

// Lines of one run that stand at one height, cut apart by a wide space between two words,
// joined again.
LineRun mergedAtOneHeight(LineRun run)
{
    std::sort(run.begin(), run.end(), above);
    LineRun merged;
    for (TextLine& line : run) {
        if (!merged.empty() && sideBySide(merged.back(), line) &&
            std::abs(merged.back().box.center().y() - line.box.center().y()) <
                0.45 * std::min(line.height, merged.back().height) &&
            !merged.back().contentsEntry && !line.contentsEntry) {
            TextLine& previous = merged.back();
            const bool inOrder = previous.box.left() <= line.box.left();
            previous.text = inOrder ? previous.text + QLatin1Char(' ') + line.text
                                    : line.text + QLatin1Char(' ') + previous.text;
            previous.box = previous.box.united(line.box);
            previous.height = std::max(previous.height, line.height);
            continue;
        }
        merged.push_back(std::move(line));
    }
    return merged;
}

} // namespace

std::vector<LineRun> readingOrder(std::vector<TextLine> lines)
{
    if (lines.empty())
        return {};
    const std::vector<Gap> gaps = columnGaps(lines);
    std::sort(lines.begin(), lines.end(), above);
    std::vector<LineRun> runs;
    std::vector<LineRun> band(gaps.size() + 1);
    LineRun spanning;
    const auto endBand = [&] {
        for (LineRun& column : band) {
            if (!column.empty())
                runs.push_back(mergedAtOneHeight(std::move(column)));
            column.clear();
        }
    };
    for (TextLine& line : lines) {
        const bool crossing = std::any_of(gaps.begin(), gaps.end(),
                                          [&](const Gap& gap) { return crosses(line, gap); });
        if (crossing) {
            endBand();
            spanning.push_back(std::move(line));
            continue;
        }
        if (!spanning.empty()) {
            runs.push_back(mergedAtOneHeight(std::move(spanning)));
            spanning.clear();
        }
        const double centre = line.box.center().x();
        const auto column = std::count_if(gaps.begin(), gaps.end(),
                                          [&](const Gap& gap) { return gap.right < centre; });
        band[size_t(column)].push_back(std::move(line));
    }
    endBand();
    if (!spanning.empty())
        runs.push_back(mergedAtOneHeight(std::move(spanning)));
    return runs;
}

} // namespace documents::pdf
