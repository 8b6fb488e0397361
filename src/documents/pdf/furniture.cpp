/*
 * Learns which lines repeat near the edges of sampled pages, then drops those lines and bare page
 * numbers from a page. Learning and removal both go through edgeLines() and pattern(), so a line
 * is judged by the same place and masked text in both. Text outside the edge zones is never
 * removed.
 */
#include "documents/pdf/furniture.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <utility>

namespace documents::pdf {

namespace {

// Furniture stands in the top or bottom sixth of a page, among its first or last few lines.
constexpr double edgeShare = 1.0 / 6;
constexpr size_t edgeLineCount = 3;
// How far a running line may move from page to page, in parts of the page's height.
constexpr double placeTolerance = 0.015;

// Points into the page's own lines, so it is valid only while that page lives and its lines stay
// unmoved.
struct EdgeLine {
    const TextLine* line = nullptr;
    bool top = false;
    double middle = 0;
};

// The lines of the page that may be furniture: near an edge, and among the first or last lines.
std::vector<EdgeLine> edgeLines(const PageText& page)
{
    const double height = page.size.height();
    // Written as a negation so that a NaN height is turned away as well; the division below needs
    // a positive one.
    if (!(height > 0))
        return {};
    std::vector<const TextLine*> byHeight;
    for (const TextLine& line : page.lines)
        byHeight.push_back(&line);
    std::sort(byHeight.begin(), byHeight.end(), [](const TextLine* a, const TextLine* b) {
        return a->box.center().y() < b->box.center().y();
    });
    std::vector<EdgeLine> edge;
    for (size_t i = 0; i < byHeight.size(); ++i) {
        const double middle = byHeight[i]->box.center().y() / height;
        const bool top = i < edgeLineCount && middle < edgeShare;
        // Added rather than subtracted, since size() - 3 would wrap on a page of fewer than three
        // lines. On such a page every line passes both counts, and its height alone decides.
        const bool bottom = i + edgeLineCount >= byHeight.size() && middle > 1 - edgeShare;
        if (top || bottom)
            edge.push_back({byHeight[i], top, middle});
    }
    return edge;
}

QString pattern(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("\\d+"));
    // "Chapter 2  14" becomes "chapter # #", so a header whose page number changes keeps one
    // pattern.
    return QString(text).replace(number, QStringLiteral("#")).simplified().toCaseFolded();
}

} // namespace

bool isPageNumber(const QString& text)
{
    // The whole line must match. The words may be in any case, but Roman numerals only in lower
    // case: "xiv" passes, "XIV" does not.
    static const QRegularExpression pageNumber(
        QStringLiteral("^[-–—\\s]*(?:(?i:página|pág\\.|pag\\.|page|p\\.)\\s*)?"
                       "(?:\\d{1,5}|[ivxlcdm]{1,8})"
                       "(?:\\s*(?:/|(?i:de|of))\\s*\\d{1,5})?[-–—\\s]*$"));
    return pageNumber.match(text).hasMatch();
}

Furniture::Furniture(const std::vector<const PageText*>& sample)
{
    // Where each pattern stood, one place per page that has it.
    std::map<std::pair<bool, QString>, std::vector<double>> places;
    for (const PageText* page : sample) {
        std::map<std::pair<bool, QString>, double> onPage;
        // emplace keeps the first place of a repeated pattern, the uppermost, so a page counts
        // once for each pattern and edge.
        for (const EdgeLine& edge : edgeLines(*page))
            onPage.emplace(std::pair(edge.top, pattern(edge.line->text)), edge.middle);
        for (const auto& [key, middle] : onPage)
            places[key].push_back(middle);
    }
    for (auto& [key, middles] : places) {
        // The median is not pulled away by a stray page: of 0.05, 0.05, 0.05 and 0.12 it is 0.05,
        // and three pages stand there.
        std::nth_element(middles.begin(), middles.begin() + middles.size() / 2, middles.end());
        const double median = middles[middles.size() / 2];
        const auto atPlace = std::count_if(middles.begin(), middles.end(), [&](double middle) {
            return std::abs(middle - median) <= placeTolerance;
        });
        // With ten pages sampled, six at the place are enough (12 > 10) and five are not. The
        // minimum of two keeps a one-page sample from making all its edge lines running.
        if (atPlace >= 2 && 2 * size_t(atPlace) > sample.size())
            running_.push_back({key.first, key.second, median});
    }
}

bool Furniture::isRunning(const TextLine& line, bool top, double middle) const
{
    const QString linePattern = pattern(line.text);
    // The text is compared last, after the cheaper tests. With nothing learned this is false for
    // any line.
    return std::any_of(running_.begin(), running_.end(), [&](const Running& running) {
        return running.top == top && std::abs(running.middle - middle) <= placeTolerance &&
               running.pattern == linePattern;
    });
}

std::vector<TextLine> Furniture::withoutFurniture(const PageText& page) const
{
    std::vector<const TextLine*> furniture;
    for (const EdgeLine& edge : edgeLines(page))
        if (isPageNumber(edge.line->text) || isRunning(*edge.line, edge.top, edge.middle))
            furniture.push_back(edge.line);
    std::vector<TextLine> lines;
    // Lines are told apart by address, not text, so a body line with a header's words stays.
    // `line` must remain a reference for this, and the page's own order is kept.
    for (const TextLine& line : page.lines)
        if (std::find(furniture.begin(), furniture.end(), &line) == furniture.end())
            lines.push_back(line);
    return lines;
}

} // namespace documents::pdf
