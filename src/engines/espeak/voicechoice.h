#pragma once

#include <QString>
#include <QStringList>

namespace engines::espeak {

// The voice used when neither LORVIK_VOICE nor the user's languages name one espeak-ng has:
// most of the program's listeners speak Brazilian Portuguese.
inline const QString fallbackVoice = QStringLiteral("pt-br");

// The voice the user asked for in LORVIK_VOICE, trimmed; empty when none.
QString configuredVoice();

// The espeak-ng voices to try, best first: the configured voice (LORVIK_VOICE), then each of
// the user's languages ("pt-BR") as it is ("pt-br") and without its region ("pt"), and the
// fallback voice last.
QStringList voiceCandidates(const QString& configuredVoice, const QStringList& uiLanguages);

// The voices to try for this user: the configured one, then the system's languages.
QStringList voiceCandidatesForUser();

// Why lines are not read when the voice chosen is not the one configured: a mistyped name is
// reported at every line instead of quietly replaced. The voice chosen still reads the
// program's messages, so that the listener hears why. Empty when lines may be read.
QString lineVoiceRefusal(const QString& configuredVoice, const QString& chosenVoice);

} // namespace engines::espeak
