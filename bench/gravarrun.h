#pragma once

#include <QString>
#include <QStringList>

namespace bench {

// The voice and rate of lorvik's default level, 7: espeak-ng's normal rate.
inline const QString gravarVoice = QStringLiteral("pt-br");
constexpr int gravarWordsPerMinute = 175;

// The lorvik-gravar to measure: LORVIK_GRAVAR_PROGRAM, else the built one.
QString gravarPath();
// The length of an audio file's sound, as libsndfile reads it; throws std::runtime_error when
// it cannot read the file.
double audioSeconds(const QString& path);
// espeak-ng's command line writing the text as a WAV file in lorvik-gravar's voice and rate.
QStringList espeakArguments(const QString& text, const QString& output);

} // namespace bench
