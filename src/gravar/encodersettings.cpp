#include "encodersettings.h"

#include "messages/messages.h"
#include "text/error.h"

namespace gravar {

Quality qualityFrom(const QByteArray& value)
{
    const QByteArray word = value.trimmed().toLower();
    if (word.isEmpty() || word == "fala")
        return Quality::Speech;
    if (word == "alta")
        return Quality::High;
    throw text::Error(
        messages::shown(messages::Id::UnknownQuality).arg(QString::fromLocal8Bit(value)));
}

// Chosen by ear and by size for one espeak-ng voice, against each reference encoder's
// default for the same audio (see the README's "Sizes" part):
// - MP3: 32 kb/s constant, what lame itself picks for 22,050 Hz mono, at the same rate (lame
//   would otherwise resample to 16 kHz at this rate, which dulls the sibilants);
// - Opus: 24 kb/s with the voice setting, where the voice is clear (opusenc's default, 41 kb/s
//   here, spends bits on a band the voice leaves empty), at complexity 5: at this rate the
//   voice takes Opus's speech coder, whose full search (10, opusenc's) took 1.5 times as long
//   for a file 1.5% larger, and no clearer voice;
// - Vorbis: quality 0 (oggenc -q 0, about 30 kb/s here; oggenc's default is -q 3);
// - FLAC: level 5, flac's own default: lossless at any level, the level only trades time.
EncoderSettings encoderSettings(Quality quality)
{
    if (quality == Quality::High)
        return {.mp3KilobitsPerSecond = 64,
                .opusBitsPerSecond = 48000,
                .opusComplexity = 10,
                .vorbisQuality = 0.4f,
                .flacLevel = 8};
    return {.mp3KilobitsPerSecond = 32,
            .opusBitsPerSecond = 24000,
            .opusComplexity = 5,
            .vorbisQuality = 0.0f,
            .flacLevel = 5};
}

} // namespace gravar
