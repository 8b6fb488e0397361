#pragma once

// What the terminal suites share: the program's environment for reading in a terminal, a text
// of long lines and the calls that speak them, and a match of the speech log.

#include "speechlog.h"
#include "textfiles.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace terminalreading {

// No display: the program reads in the terminal. Its calls on the speech component are
// logged to standard error, which goes to a file.
inline const QStringList InTerminal =
    QStringList{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TERM=xterm"} +
    testsupport::speechLogEnvironment();

// Lines long enough to be cut by a key before they end.
inline const QStringList LongLines{
    "Esta primeira linha e comprida o bastante para ser cortada no meio por uma tecla do "
    "ouvinte, que decide quando parar.",
    "A segunda linha tambem e longa, para que cada tecla a encontre ainda sendo lida pela voz "
    "do programa.",
    "A terceira linha fecha o texto de prova com mais algumas palavras faladas devagar."};

inline QString longText(TextFiles& files)
{
    return files.write(LongLines.join('\n').toUtf8() + '\n');
}

inline QString speak(int line)
{
    return QStringLiteral("Speak \"%1\"").arg(LongLines[line]);
}

// The log's new lines after `from` match these, where # stands for a number.
inline bool logMatches(const QStringList& log, qsizetype from, const QStringList& expected)
{
    if (log.size() - from != expected.size())
        return false;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QString pattern = QRegularExpression::escape(expected[i]).replace("\\#", "\\d+");
        if (!QRegularExpression(QRegularExpression::anchoredPattern(pattern))
                 .match(log[from + i])
                 .hasMatch())
            return false;
    }
    return true;
}

} // namespace terminalreading
