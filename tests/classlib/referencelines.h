#pragma once

// What the line index must hold, worked out the plain way, for the tests to check it against.

#include "text/textlines.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>

// Where a line is in its text: its first byte and its length, its end of line left out.
struct LineAt {
    qsizetype start;
    qsizetype length;
};

// The lines a list holds, as bytes.
inline QList<QByteArray> linesOf(const text::TextLines& lines)
{
    QList<QByteArray> result;
    for (qint32 i = 0; i < lines.count(); ++i)
        result << lines.at(i).toByteArray();
    return result;
}

// The cutting rules read byte by byte: LF, CR LF or CR end a line, a NUL ends the text.
inline QList<LineAt> referenceLinesAt(const QByteArray& text)
{
    qsizetype end = text.indexOf('\0');
    if (end < 0)
        end = text.size();
    QList<LineAt> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.append({start, i - start});
        if (text[i] == '\r' && i + 1 < end && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < end)
        lines.append({start, end - start});
    return lines;
}

inline QList<QByteArray> referenceLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    for (const LineAt& line : referenceLinesAt(text))
        lines << text.mid(line.start, line.length);
    return lines;
}

// The first row, the last, and up to `random` rows picked at random, in the order to ask for
// them: none the same as the one before or right after it, so that each is looked up afresh.
inline QList<qint32> rowsToAsk(qint32 count, int random, quint32 seed)
{
    if (count == 0)
        return {};
    QList<qint32> rows{0, count - 1};
    QRandomGenerator generator(seed);
    for (int pick = 0; pick < random; ++pick) {
        const qint32 row = generator.bounded(count);
        if (row != rows.last() && row != rows.last() + 1)
            rows << row;
    }
    return rows;
}

// The lines at rows, in that order.
inline QList<QByteArray> linesAt(const text::TextLines& lines, const QList<qint32>& rows)
{
    QList<QByteArray> result;
    for (const qint32 row : rows)
        result << lines.at(row).toByteArray();
    return result;
}

inline QList<QByteArray> linesAt(const QList<QByteArray>& lines, const QList<qint32>& rows)
{
    QList<QByteArray> result;
    for (const qint32 row : rows)
        result << lines[row];
    return result;
}

// Where the rows are, as text for a readable comparison: "row 12: 340 +8".
inline QString describeRow(qint32 row, const LineAt& line)
{
    return QStringLiteral("row %1: %2 +%3").arg(row).arg(line.start).arg(line.length);
}

inline QStringList describeRows(const QList<LineAt>& lines, const QList<qint32>& rows)
{
    QStringList described;
    for (const qint32 row : rows)
        described << describeRow(row, lines[row]);
    return described;
}

// The same rows as a list holding text answers them.
inline QStringList describeRows(const text::TextLines& lines, const QByteArray& text,
                                const QList<qint32>& rows)
{
    QStringList described;
    for (const qint32 row : rows) {
        const QByteArrayView line = lines.at(row);
        described << describeRow(row, {line.data() - text.constData(), line.size()});
    }
    return described;
}
