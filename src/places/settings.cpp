/*
 * Settles from environment variables whether and where places are kept.
 */
#include "settings.h"

#include <QDir>

namespace places {

Settings Settings::fromEnvironment()
{
    const QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = QDir::isAbsolutePath(stateHome)
                             ? stateHome
                             : QDir::homePath() + QStringLiteral("/.local/state");
    // Only "0", spaces around it aside, turns remembering off: unset, empty or "false" leaves it
    // on.
    return {
        .remembering = qEnvironmentVariable("LORVIK_LEMBRAR").trimmed() != QLatin1String("0"),
        .folder = QDir::cleanPath(base + QStringLiteral("/lorvik")),
    };
}

} // namespace places
