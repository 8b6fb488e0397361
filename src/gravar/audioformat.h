#pragma once

#include <QByteArray>

namespace gravar {

// The audio formats lorvik-gravar writes, each chosen by the output name's extension.
enum class AudioFormat {
    Wav,    // .wav: 16-bit PCM
    Flac,   // .flac: lossless
    Vorbis, // .ogg: Ogg Vorbis
    Opus,   // .opus: Ogg Opus
    Mp3,    // .mp3: MPEG Layer III
};

// The format an output name asks for, by its extension in any case (".OGG" too). Throws
// text::Error, naming the extensions known, for any other name.
AudioFormat formatOfOutput(const QByteArray& outputPath);

} // namespace gravar
