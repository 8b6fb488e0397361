#pragma once

#include "audiowriter.h"

#include <sndfile.h>

namespace gravar {

// WAV, FLAC, Ogg Vorbis and MP3 through libsndfile, which writes to the device through its
// virtual input and output.
class SndfileWriter final : public AudioWriter {
public:
    SndfileWriter(int majorFormat, QFileDevice& device, int sampleRate, const AudioTags& tags);
    ~SndfileWriter() override;

    void write(std::span<const qint16> samples) override;
    void finish() override;

private:
    [[noreturn]] void fail(const QString& what);

    QFileDevice& device_;
    SF_VIRTUAL_IO io_{};
    SNDFILE* file_ = nullptr;
};

} // namespace gravar
