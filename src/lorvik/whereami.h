#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// What "where am I" says of a place: the chapter's heading when there is one, the line's
// number and the number of lines, how far that is in percent, and the time the rest takes at
// the speed the voice reads, estimated from the characters left. Numbers as the locale writes
// them.
struct Whereabouts {
    std::optional<QString> chapter;
    qint32 line = 0; // from 0
    qint32 lineCount = 0;
    qint64 charactersLeft = 0;
    qint32 wordsPerMinute = 0;
};

QString whereAmIText(const Whereabouts& place, const QLocale& locale = QLocale());

// A time to go, in whole minutes, as the voice says it: "2 horas e 5 minutos".
QString spokenDuration(qint64 minutes, const QLocale& locale = QLocale());
