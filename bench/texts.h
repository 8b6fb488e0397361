#pragma once

#include <QString>
#include <QStringList>

namespace bench {

// How long the lines of a generated file are, on average, their end of line included.
enum class LineLength {
    Words = 8,     // a word list: one word a line
    Short = 26,    // short numbered lines
    Numbered = 37, // numbered lines of a few words
};

// A file of `lines` lines in the folder, made once and kept: the same content on every run
// and machine, lines of the length asked for, ending in LF, CR LF or CR in turn.
QString generatedLinesFile(const QString& folder, qint64 lines,
                           LineLength length = LineLength::Numbered);

// Writes the lines, each ending in LF, to a file of that name in the folder.
QString linesFile(const QString& folder, const QString& name, const QStringList& lines);

// Sentences in Portuguese, as the listeners read: short ones, and long ones that take
// several seconds each to speak.
const QStringList& sentences();
const QStringList& longSentences();

} // namespace bench
