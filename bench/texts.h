#pragma once

#include <QString>
#include <QStringList>

namespace bench {

// A file of `lines` lines in the folder, made once and kept: the same content on every run
// and machine, about 37 bytes a line, ending in LF, CR LF or CR in turn.
QString generatedLinesFile(const QString& folder, qint64 lines);

// Writes the lines, each ending in LF, to a file of that name in the folder.
QString linesFile(const QString& folder, const QString& name, const QStringList& lines);

// Sentences in Portuguese, as the listeners read: short ones, and long ones that take
// several seconds each to speak.
const QStringList& sentences();
const QStringList& longSentences();

} // namespace bench
