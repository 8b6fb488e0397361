#pragma once

#include "audioformat.h"
#include "audiowriter.h"

#include <QtGlobal>

#include <memory>
#include <span>

class QFileDevice;

namespace gravar {

// One audio file's container, in the main process, joining in order the stretches the
// workers encoded (see SegmentEncoder): MP3 frames follow each other as they are; FLAC frames
// are numbered again by their first sample in a stream of frames of any size; Vorbis and Opus
// packets go into one Ogg stream, their sample positions reckoned across the stretches. A
// WAV's samples are written as they come. Nothing here encodes sound.
class ContainerWriter {
public:
    virtual ~ContainerWriter() = default;

    // Each throws text::Error with the reason when the device cannot be written.
    // A stretch's header packets: the first stretch's are the file's, the others the same.
    virtual void header(qint32 index, std::span<const char> bytes);
    virtual void packet(qint64 value, std::span<const char> bytes);
    virtual void samples(std::span<const qint16> samples);
    // Ends the stream and writes the headers that count it.
    virtual void finish() = 0;
    // How far into the file a player is at what is written so far, in milliseconds.
    virtual qint64 playedMilliseconds() const = 0;
};

// Throws text::Error when the container cannot start on the device. The tags given here
// are those a container writes itself (WAV's); TagLib writes the others once the audio is
// whole (see writeTags()).
std::unique_ptr<ContainerWriter> makeContainerWriter(AudioFormat format, QFileDevice& device,
                                                     int sampleRate, const AudioTags& tags,
                                                     int kilobitsPerSecond);

} // namespace gravar
