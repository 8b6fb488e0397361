/*
 * Collects result rows, prints them in padded columns and tells whether the goals were met. The
 * cells arrive as finished text, made beforehand by the unit helpers at the end, so printing only
 * has to measure and pad them. The verdict is the exception: it stays an optional bool in the row,
 * because both the printed column and the overall result are taken from it.
 */
#include "table.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace bench {

namespace {

QString withSpread(const Summary& summary, int decimals, const char* unit)
{
    return QStringLiteral("%1 %2 (%3-%4)")
        .arg(summary.median, 0, 'f', decimals)
        .arg(QLatin1String(unit))
        .arg(summary.lowest, 0, 'f', decimals)
        .arg(summary.highest, 0, 'f', decimals);
}

QString verdict(const std::optional<bool>& met)
{
    if (!met)
        return {};
    return *met ? QStringLiteral("met") : QStringLiteral("NOT MET");
}

} // namespace

void Table::add(Row row)
{
    rows_.push_back(std::move(row));
}

void Table::print(std::FILE* out) const
{
    const std::array<QString, 6> header{
        "figure", "measured: median (spread)", "baseline", "ratio", "goal", ""};
    // The header goes in as an ordinary line, so its titles count towards the column widths too.
    std::vector<std::array<QString, 6>> lines{header};
    for (const Row& row : rows_)
        lines.push_back(
            {row.figure, row.measured, row.baseline, row.ratio, row.goal, verdict(row.met)});
    std::array<qsizetype, 6> widths{};
    for (const auto& line : lines) {
        for (size_t column = 0; column < line.size(); ++column)
            widths[column] = std::max(widths[column], line[column].size());
    }
    for (const auto& line : lines) {
        QStringList cells;
        for (size_t column = 0; column < line.size(); ++column)
            cells << line[column].leftJustified(widths[column]);
        // Trimming drops the padding after the last cell; a row without a verdict therefore ends
        // in a bare separator.
        std::fprintf(out, "%s\n", cells.join(QStringLiteral(" | ")).trimmed().toUtf8().constData());
    }
}

bool Table::allGoalsMet() const
{
    // A row without a goal counts as met, and so does an empty table.
    return std::all_of(rows_.begin(), rows_.end(),
                       [](const Row& row) { return row.met.value_or(true); });
}

QString inMilliseconds(const Summary& summary)
{
    return withSpread(summary, 1, "ms");
}

QString inMilliseconds(double milliseconds)
{
    return QStringLiteral("%1 ms").arg(milliseconds, 0, 'f', 1);
}

QString inMegabytes(const Summary& summary)
{
    return withSpread(summary, 1, "MB");
}

QString inMegabytes(double megabytes)
{
    return QStringLiteral("%1 MB").arg(megabytes, 0, 'f', 1);
}

QString inMicroseconds(const Summary& summary)
{
    return withSpread(summary, 0, "us");
}

QString inMicroseconds(double microseconds)
{
    return QStringLiteral("%1 us").arg(microseconds, 0, 'f', 0);
}

QString asRatio(double ratio)
{
    return QString::number(ratio, 'f', 2);
}

} // namespace bench
