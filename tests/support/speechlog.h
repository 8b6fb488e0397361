#pragma once

#include "logging/categories.h"

#include <QString>
#include <QStringList>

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

} // namespace testsupport
