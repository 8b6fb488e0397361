#pragma once

#include "audiowriter.h"

#include <opus/opusenc.h>

namespace gravar {

// Ogg Opus through libopusenc, which takes the voice's sample rate and resamples it to the
// 48 kHz Opus codes at.
class OpusWriter final : public AudioWriter {
public:
    OpusWriter(QFileDevice& device, int sampleRate, const AudioTags& tags);
    ~OpusWriter() override;

    void write(std::span<const qint16> samples) override;
    void finish() override;

private:
    [[noreturn]] void fail(const QString& what, int error);

    QFileDevice& device_;
    OggOpusComments* comments_ = nullptr;
    OggOpusEnc* encoder_ = nullptr;
};

} // namespace gravar
