#pragma once

#include "audiowriter.h"
#include "fileoutput.h"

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

    // libsndfile's input and output, on the device.
    sf_count_t length();
    sf_count_t seek(sf_count_t offset, int whence);
    sf_count_t read(void* into, sf_count_t count);
    sf_count_t write(const void* from, sf_count_t count);
    sf_count_t position();

private:
    void checkReadBack();
    [[noreturn]] void fail(const QString& what);

    FileOutput output_;
    const bool headerWithFirstSound_; // FLAC and MP3
    const bool headerCountsSamples_;  // WAV (RF64) and FLAC
    sf_count_t samplesWritten_ = 0;
    SF_VIRTUAL_IO io_{};
    SNDFILE* file_ = nullptr;
};

} // namespace gravar
