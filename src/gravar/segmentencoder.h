#pragma once

#include "audioformat.h"
#include "encodersettings.h"

#include <QtGlobal>

#include <memory>
#include <span>

namespace gravar::runstream {
class Writer;
}

namespace gravar {

// Encodes one stretch of sound in a worker process, from the codec's own starting state, and
// sends what it makes through the worker's pipe: the header packets the container needs and
// then the encoded packets in order. The stretches of a file, each encoded by its own, are
// joined by the container in the main process (see ContainerWriter), so that every worker's
// processor does its share of the encoding. A WAV's stretch is its samples as they are.
class SegmentEncoder {
public:
    virtual ~SegmentEncoder() = default;

    // Each throws text::Error with the reason when the encoder fails, and
    // std::system_error when the pipe cannot be written.
    virtual void write(std::span<const qint16> samples) = 0;
    // Sends what the encoder still holds; the stretch ends there.
    virtual void finish() = 0;
};

std::unique_ptr<SegmentEncoder> makeSegmentEncoder(AudioFormat format, int sampleRate,
                                                   const EncoderSettings& settings,
                                                   runstream::Writer& out);

} // namespace gravar

namespace gravar {

struct LineRun;

// A run spoken whole, encoded into the writer: its lines' sound one after the other, a stretch
// of its own from the first sound after each part's end; `partEnds` are the lines (numbered in
// the text) after which an audio file ends.
void encodeRun(AudioFormat format, int sampleRate, const EncoderSettings& settings,
               const LineRun& run, std::span<const qint16> sound, std::span<const qint64> lengths,
               std::span<const qint32> partEnds, runstream::Writer& out);

} // namespace gravar
