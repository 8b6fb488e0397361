#pragma once

#include "audioformat.h"

#include <QString>

#include <memory>
#include <span>

class QFileDevice;

namespace gravar {

// What an audio file says about itself.
struct AudioTags {
    QString title;       // the text's file name, without its folder and extension
    int trackNumber = 0; // the part's number when the audio is split; 0 when it is not
};

// Encodes mono 16-bit samples into an audio file of one format, written to a device that
// stays open until finish() returns.
class AudioWriter {
public:
    virtual ~AudioWriter() = default;

    // Each throws text::Error with the reason when the encoder or the device fails.
    virtual void write(std::span<const qint16> samples) = 0;
    // Writes what the encoder still holds and the file's last headers.
    virtual void finish() = 0;
};

// Throws text::Error when the encoder cannot start on the device.
std::unique_ptr<AudioWriter> makeAudioWriter(AudioFormat format, QFileDevice& device,
                                             int sampleRate, const AudioTags& tags);

} // namespace gravar
