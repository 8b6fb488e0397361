#pragma once

#include "audioformat.h"

#include <QByteArray>

namespace gravar {

// How much sound each format keeps: by default what one voice needs, mono at espeak-ng's
// 22,050 Hz; LORVIK_QUALIDADE=alta keeps more, for a listener who hears the difference.
enum class Quality { Speech, High };

// Throws text::Error with the reason for any value but "fala", "alta" or none.
Quality qualityFrom(const QByteArray& value);

struct EncoderSettings {
    int mp3KilobitsPerSecond = 0; // constant: every frame the same size
    int opusBitsPerSecond = 0;    // with Opus's voice setting
    int opusComplexity = 0;       // 0 to 10: the encoder's search, against its time
    float vorbisQuality = 0;      // Vorbis's own scale, -0.1 to 1 (oggenc's -q, tenfold)
    int flacLevel = 0;            // 0 to 8, flac's -0 to -8
};

EncoderSettings encoderSettings(Quality quality);

} // namespace gravar
