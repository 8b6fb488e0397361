#pragma once

// What the line index must hold, worked out the plain way, for the tests to check it against.

#include "classlib/text/textlines.h"

#include <QByteArray>
#include <QList>

// The lines a list holds, as bytes.
inline QList<QByteArray> linesOf(const classlib::TextLines& lines)
{
    QList<QByteArray> result;
    for (qint32 i = 0; i < lines.count(); ++i)
        result << lines.at(i).toByteArray();
    return result;
}

// The cutting rules read byte by byte: LF, CR LF or CR end a line, a NUL ends the text.
inline QList<QByteArray> referenceLines(QByteArray text)
{
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
        text.truncate(nul);
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines << text.mid(start, i - start);
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}
