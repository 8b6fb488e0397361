#include "audiowriter.h"

#include "opuswriter.h"
#include "sndfilewriter.h"

namespace gravar {

std::unique_ptr<AudioWriter> makeAudioWriter(AudioFormat format, QFileDevice& device,
                                             int sampleRate, const AudioTags& tags)
{
    switch (format) {
    case AudioFormat::Wav:
        // RF64, which libsndfile writes as plain WAV when the file ends under WAV's 4 GB: a
        // WAV header counts its bytes in 32 bits, and a longer book's would be wrong.
        return std::make_unique<SndfileWriter>(SF_FORMAT_RF64 | SF_FORMAT_PCM_16, device,
                                               sampleRate, tags);
    case AudioFormat::Flac:
        return std::make_unique<SndfileWriter>(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, device,
                                               sampleRate, tags);
    case AudioFormat::Vorbis:
        return std::make_unique<SndfileWriter>(SF_FORMAT_OGG | SF_FORMAT_VORBIS, device, sampleRate,
                                               tags);
    case AudioFormat::Mp3:
        return std::make_unique<SndfileWriter>(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, device,
                                               sampleRate, tags);
    case AudioFormat::Opus:
        return std::make_unique<OpusWriter>(device, sampleRate, tags);
    }
    Q_UNREACHABLE();
    return nullptr;
}

} // namespace gravar
