/*
 * Splits a plain text into lines and hands the sink headings and paragraphs in the order they
 * stand. One look over the text decides whether empty lines separate its paragraphs; that choice
 * then governs both how lines are joined and when a chapter title counts as standing alone. Each
 * line is tried as a Markdown heading, then as a chapter title, and otherwise gathered into the
 * open paragraph.
 */
#include "documents/text/textbook.h"

#include "documents/xhtml/bodywalker.h"

#include <QRegularExpression>
#include <QStringList>

namespace documents {

namespace {

// Longer lines are sentences, not titles.
constexpr qsizetype LongestHeading = 80;

QList<QStringView> linesOf(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && text[i] != u'\r')
            continue;
        lines.append(text.sliced(start, i - start));
        // A CR LF pair is one line end; taken as two, it would put an empty line after every line
        // and so end each paragraph there.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.sliced(start));
    return lines;
}

bool isBlank(QStringView line)
{
    return line.trimmed().isEmpty();
}

// "# Título" is level 1, "## Seção" level 2, deeper ones level 3.
std::optional<Block> markdownHeading(QStringView line)
{
    // The title is matched lazily so that closing marks fall outside it: "## Seção ##" gives
    // "Seção".
    static const QRegularExpression pattern(QStringLiteral("^\\s{0,3}(#{1,6})\\s+(.*?)[\\s#]*$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const QString text = spokenText(match.captured(2));
    if (text.isEmpty())
        return std::nullopt;
    return Block{Block::Kind::Heading, int(qMin(match.capturedLength(1), qsizetype(3))), text};
}

// "Capítulo 3", "PARTE II", "Livro primeiro", "XIV", "IV. A partida", "Chapter One".
bool looksLikeChapterTitle(QStringView line)
{
    // Every part of the numeral may be empty, so the lookahead demands at least one numeral
    // letter. What follows matters too: "IV. A partida" passes by its full stop, while "Vida"
    // fails because "i" follows the V.
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:(?:Cap[ií]tulo|CAP[IÍ]TULO|Parte|PARTE|Livro|LIVRO|Chapter|CHAPTER)(?:$|[\\s.:,—–-])"
        "|(?=[IVXLCDM])M{0,4}(?:CM|CD|D?C{0,3})(?:XC|XL|L?X{0,3})(?:IX|IV|V?I{0,3})"
        "(?:$|\\s*[.:)—–-]|\\s+[—–-]))"));
    const QStringView trimmed = line.trimmed();
    return !trimmed.isEmpty() && trimmed.size() <= LongestHeading &&
           pattern.match(trimmed).hasMatch();
}

class Paragraphs {
public:
    explicit Paragraphs(const BlockSink& sink)
        : sink_(sink)
    {
    }
    void add(QStringView line) { lines_.append(line.toString()); }
    void end()
    {
        // With no lines gathered the text is empty and nothing is sent, so several blank lines in
        // a row do no harm.
        const QString text = spokenText(lines_.join(u' '));
        lines_.clear();
        if (!text.isEmpty())
            sink_({Block::Kind::Paragraph, 0, text});
    }
    void heading(const Block& heading)
    {
        // The open paragraph goes out first, or it would reach the sink after the heading that
        // follows it.
        end();
        sink_(heading);
    }

private:
    const BlockSink& sink_;
    QStringList lines_;
};

} // namespace

std::optional<int> textHeadingLevel(QStringView line, bool alone)
{
    if (const std::optional<Block> heading = markdownHeading(line))
        return heading->level;
    if (alone && looksLikeChapterTitle(line))
        return 1;
    return std::nullopt;
}

bool mayBeginTextHeading(QChar first)
{
    // "#", the first letters of the chapter words, and the Roman numerals' (C and L among them).
    return QStringView(u"#CPLIVXDM").contains(first);
}

void readTextBook(QStringView text, const BlockSink& sink)
{
    const QList<QStringView> lines = linesOf(text);
    const auto firstText = std::find_if_not(lines.begin(), lines.end(), isBlank);
    const auto lastText = std::find_if_not(lines.rbegin(), lines.rend(), isBlank).base();
    // Blank lines before the first text or after the last do not count, so a trailing one does not
    // turn a text of one paragraph to a line into a single joined block.
    const bool paragraphsByEmptyLines = std::any_of(firstText, lastText, isBlank);
    Paragraphs paragraphs(sink);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        if (isBlank(line)) {
            paragraphs.end();
            continue;
        }
        if (const std::optional<Block> heading = markdownHeading(line)) {
            paragraphs.heading(*heading);
            continue;
        }
        // The text's first and last lines need a blank line only on their inner side.
        const bool alone =
            !paragraphsByEmptyLines ||
            ((i == 0 || isBlank(lines[i - 1])) && (i + 1 == lines.size() || isBlank(lines[i + 1])));
        if (alone && looksLikeChapterTitle(line)) {
            paragraphs.heading({Block::Kind::Heading, 1, spokenText(line)});
            continue;
        }
        paragraphs.add(line);
        if (!paragraphsByEmptyLines)
            paragraphs.end();
    }
    // The last paragraph may have no blank line after it to send it out.
    paragraphs.end();
}

} // namespace documents
