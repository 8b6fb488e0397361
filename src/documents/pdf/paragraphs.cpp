#include "documents/pdf/paragraphs.h"

#include <algorithm>
#include <cmath>

namespace documents::pdf {

namespace {

constexpr QChar softHyphen(0x00AD);
// The space between two lines' tops, beyond a paragraph's usual line spacing, that starts a
// new paragraph.
constexpr double paragraphSpacing = 1.25;
// The usual spacing where a run has too few lines to tell: a single-spaced type's.
constexpr double singleSpacing = 1.2;
// A change of the type's size by this share makes a new paragraph (a title and its text).
constexpr double sizeChange = 0.15;
// A first line set in by this much of its height is a new paragraph's.
constexpr double indentHeights = 0.8;
// A line ending a sentence with this much of its height left to the column's edge ends its
// paragraph.
constexpr double shortLineHeights = 4;

bool isHyphen(QChar c)
{
    return c == QLatin1Char('-') || c == QChar(0x2010);
}

bool endsSentence(const QString& text)
{
    static const QString marks = QStringLiteral(".!?:;…»\"”)");
    return !text.isEmpty() && marks.contains(text.back());
}

// A word cut at the line's end by a hyphen, whose second part begins in lower case.
bool endsHyphenated(const QString& line, const QString& next)
{
    if (line.endsWith(softHyphen))
        return true;
    return line.size() >= 2 && isHyphen(line.back()) && line.at(line.size() - 2).isLetter() &&
           !next.isEmpty() && next.front().isLower();
}

double usualSpacing(const LineRun& run)
{
    std::vector<double> spacings;
    for (size_t i = 1; i < run.size(); ++i) {
        const double spacing = run[i].box.top() - run[i - 1].box.top();
        if (spacing > 0 && spacing < 2 * run[i].height)
            spacings.push_back(spacing / run[i].height);
    }
    if (spacings.empty())
        return singleSpacing;
    std::nth_element(spacings.begin(), spacings.begin() + spacings.size() / 2, spacings.end());
    return spacings[spacings.size() / 2];
}

// Whether the run's line i begins a paragraph. A line that ends a sentence short of the lines
// around it ends its paragraph: a column's lines are measured against each other, not against
// a wider text above or below them.
bool startsParagraph(const LineRun& run, size_t i, double spacing, double left)
{
    const TextLine& previous = run[i - 1];
    const TextLine& line = run[i];
    const double right = std::max(line.box.right(), i >= 2 ? run[i - 2].box.right() : 0.0);
    if (previous.contentsEntry || line.contentsEntry)
        return true;
    if (std::abs(line.height - previous.height) > sizeChange * previous.height)
        return true;
    if (line.box.top() - previous.box.top() > paragraphSpacing * spacing * line.height)
        return true;
    const double indent = indentHeights * line.height;
    if (line.box.left() - left > indent && previous.box.left() - left <= indent)
        return true;
    return endsSentence(previous.text) &&
           right - previous.box.right() > shortLineHeights * previous.height;
}

void paragraphsOfRun(const LineRun& run, std::vector<Paragraph>& paragraphs)
{
    double left = run.front().box.left();
    for (const TextLine& line : run)
        left = std::min(left, line.box.left());
    const double spacing = usualSpacing(run);
    const size_t first = paragraphs.size();
    for (size_t i = 0; i < run.size(); ++i) {
        const TextLine& line = run[i];
        if (i == 0 || startsParagraph(run, i, spacing, left))
            paragraphs.push_back({{}, 0, line.contentsEntry});
        paragraphs.back().lines << line.text;
        paragraphs.back().height = line.height;
    }
    // A paragraph that the column's end cut goes on at the top of the next.
    if (first > 0 && continues(paragraphs[first - 1], paragraphs[first])) {
        append(paragraphs[first - 1], paragraphs[first]);
        paragraphs.erase(paragraphs.begin() + qsizetype(first));
    }
}

} // namespace

QString Paragraph::text() const
{
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (i > 0 && endsHyphenated(text, line))
            text.chop(1);
        else if (i > 0)
            text += QLatin1Char(' ');
        text += line;
    }
    text.remove(softHyphen);
    // Ligatures the type set as one glyph ("ﬁ"), read as their letters; the rest of the text
    // keeps its compatibility characters ("1º", "2ª").
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) >= QChar(0xFB00) && text.at(i) <= QChar(0xFB06)) {
            const QString letters = QString(text.at(i)).normalized(QString::NormalizationForm_KC);
            text.replace(i, 1, letters);
            i += letters.size() - 1;
        }
    }
    return text.simplified();
}

bool continues(const Paragraph& paragraph, const Paragraph& next)
{
    if (paragraph.contentsEntry || next.contentsEntry || next.lines.isEmpty() ||
        paragraph.lines.isEmpty())
        return false;
    if (std::abs(paragraph.height - next.height) > sizeChange * paragraph.height)
        return false;
    const QString last = paragraph.lines.back().trimmed();
    const QString first = next.lines.front().trimmed();
    if (endsHyphenated(last, first))
        return true;
    return !endsSentence(last) && !first.isEmpty() && first.front().isLower();
}

void append(Paragraph& paragraph, const Paragraph& next)
{
    paragraph.lines << next.lines;
    paragraph.height = next.height;
}

std::vector<Paragraph> paragraphsOf(const std::vector<LineRun>& runs)
{
    std::vector<Paragraph> paragraphs;
    for (const LineRun& run : runs)
        if (!run.empty())
            paragraphsOfRun(run, paragraphs);
    return paragraphs;
}

} // namespace documents::pdf
