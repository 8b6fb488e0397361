#pragma once

#include <QString>
#include <QStringList>

namespace speech {

// The voice used when neither LORVIK_VOICE nor the user's languages name one espeak-ng has:
// most of the program's listeners speak Brazilian Portuguese.
inline const QString fallbackVoice = QStringLiteral("pt-br");

// The espeak-ng voices to try, best first. A configured voice (LORVIK_VOICE) is the only
// candidate, so that a mistyped name is reported instead of quietly replaced. Otherwise each
// of the user's languages ("pt-BR") is tried as it is ("pt-br") and then without its region
// ("pt"), and the fallback voice last.
QStringList voiceCandidates(const QString& configuredVoice, const QStringList& uiLanguages);

} // namespace speech
