#pragma once

#include "logging/categories.h"

#include <QString>
#include <QStringList>

#include <algorithm>

// The reader's log of every call it makes on the speech component: what end-to-end tests and
// benchmarks check, and what the probe copies into its reports.
namespace testsupport {

// The logging category of that log.
inline constexpr const char* speechCategory = logging::speech;

// The logging rule that turns it on.
inline QString speechLogRule()
{
    return QString::fromLatin1(speechCategory) + QStringLiteral(".debug=true");
}

// The voice a run of the built program speaks in, whatever the machine's locale, as
// "NAME=value" for its environment.
inline QString fixedVoice()
{
    return QStringLiteral("LORVIK_VOICE=pt-br");
}

// What a run of the built program needs in its environment to write that log to standard
// error, in that voice.
inline QStringList speechLogEnvironment()
{
    return {QStringLiteral("QT_LOGGING_RULES=") + speechLogRule(), fixedVoice()};
}

// The messages of one logging category among a program's lines of standard error, without
// the category's name.
inline QStringList messagesOf(const QStringList& errorLines, const QString& category)
{
    const QString prefix = category + QStringLiteral(": ");
    QStringList messages;
    for (const QString& line : errorLines) {
        if (line.startsWith(prefix))
            messages << line.mid(prefix.size());
    }
    return messages;
}

// How many of the lines contain the text.
inline qsizetype countContaining(const QStringList& lines, const QString& text)
{
    return std::count_if(lines.cbegin(), lines.cend(),
                         [&](const QString& line) { return line.contains(text); });
}

} // namespace testsupport
