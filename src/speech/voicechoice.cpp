/*
 * Lists the voice names to try, in order, from a configured name or else the user's languages.
 */
#include "voicechoice.h"

namespace speech {

QStringList voiceCandidates(const QString& configuredVoice, const QStringList& uiLanguages)
{
    if (!configuredVoice.trimmed().isEmpty())
        return {configuredVoice.trimmed()};

    QStringList candidates;
    for (const QString& language : uiLanguages) {
        // Qt writes "pt-BR"; espeak-ng names its voices "pt-br".
        const QString voice = language.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
        // "de_DE" gives "de-de", then "de"; a plain "de" gives "de" twice, and removeDuplicates
        // keeps the first.
        candidates << voice << voice.section(QLatin1Char('-'), 0, 0);
    }
    candidates << fallbackVoice;
    candidates.removeDuplicates();
    candidates.removeAll(QString());
    return candidates;
}

} // namespace speech
