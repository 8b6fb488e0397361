#pragma once

#include "audiowriter.h"
#include "fileoutput.h"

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

    // libopusenc's output, on the device: 0 when the page is written.
    int writePage(const unsigned char* page, opus_int32 length);

private:
    [[noreturn]] void fail(const QString& what, int error);

    FileOutput output_;
    OggOpusComments* comments_ = nullptr;
    OggOpusEnc* encoder_ = nullptr;
};

} // namespace gravar
