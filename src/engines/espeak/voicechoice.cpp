/*
 * Turns the configured voice and the system's languages into an ordered list of voice names, and
 * words the refusal when another voice was chosen.
 */
#include "voicechoice.h"
#include "messages/messages.h"

#include <QLocale>

namespace engines::espeak {

QString configuredVoice()
{
    return qEnvironmentVariable("LORVIK_VOICE").trimmed();
}

QStringList voiceCandidates(const QString& configuredVoice, const QStringList& uiLanguages)
{
    QStringList candidates{configuredVoice.trimmed()};
    for (const QString& language : uiLanguages) {
        // Qt writes "pt-BR"; espeak-ng names its voices "pt-br".
        const QString voice = language.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
        // A language without a region, such as "pt", is added twice here; removeDuplicates() keeps
        // the first.
        candidates << voice << voice.section(QLatin1Char('-'), 0, 0);
    }
    candidates << fallbackVoice;
    candidates.removeDuplicates();
    // An unset LORVIK_VOICE leaves an empty first entry.
    candidates.removeAll(QString());
    return candidates;
}

QStringList voiceCandidatesForUser()
{
    return voiceCandidates(configuredVoice(), QLocale::system().uiLanguages());
}

QString lineVoiceRefusal(const QString& configuredVoice, const QString& chosenVoice)
{
    // Compared exactly, case included: configuredVoice() trims but does not lowercase.
    if (configuredVoice.isEmpty() || configuredVoice == chosenVoice)
        return {};
    return messages::shown(messages::Id::UnknownVoiceNamed).arg(configuredVoice);
}

} // namespace engines::espeak
