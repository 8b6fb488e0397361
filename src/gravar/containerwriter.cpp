#include "containerwriter.h"

#include "fileoutput.h"
#include "flaccontainer.h"
#include "messages/messages.h"
#include "mp3info.h"
#include "oggcontainer.h"
#include "sndfilewriter.h"
#include "text/error.h"

#include <QFileDevice>

namespace gravar {

void ContainerWriter::header(qint32, std::span<const char>) {}
void ContainerWriter::packet(qint64, std::span<const char>) {}
void ContainerWriter::samples(std::span<const qint16>) {}

namespace {

// WAV through libsndfile: RF64, which it writes as plain WAV when the file ends under WAV's
// 4 GB: a WAV header counts its bytes in 32 bits, and a longer book's would be wrong.
class WavContainer final : public ContainerWriter {
public:
    WavContainer(QFileDevice& device, int sampleRate, const AudioTags& tags)
        : writer_(SF_FORMAT_RF64 | SF_FORMAT_PCM_16, device, sampleRate, tags)
        , sampleRate_(sampleRate)
    {
    }
    void samples(std::span<const qint16> samples) override
    {
        writer_.write(samples);
        written_ += qint64(samples.size());
    }
    void finish() override { writer_.finish(); }
    qint64 playedMilliseconds() const override { return written_ * 1000 / sampleRate_; }

private:
    SndfileWriter writer_;
    const int sampleRate_;
    qint64 written_ = 0;
};

// MP3 frames one after the other, behind room for the ID3v2 tag TagLib writes at the end, so
// that it is written in place and not by moving the whole file.
class Mp3Container final : public ContainerWriter {
public:
    Mp3Container(QFileDevice& device, int sampleRate, int kilobitsPerSecond)
        : output_(device)
        , sampleRate_(sampleRate)
        , kilobitsPerSecond_(kilobitsPerSecond)
    {
        // An ID3v2.4 tag of padding alone: its size in four bytes of seven bits each.
        QByteArray room(TagRoom, '\0');
        room.replace(0, 6, QByteArray("ID3\x04\x00\x00", 6));
        const qint64 size = TagRoom - 10;
        for (int i = 0; i < 4; ++i)
            room[6 + i] = char((size >> (7 * (3 - i))) & 0x7f);
        // The length's frame comes first; its count is known once the last frame is in.
        room += mp3InfoFrame(sampleRate_, kilobitsPerSecond_, 0);
        if (!output_.write(room.constData(), room.size()))
            fail();
    }
    void packet(qint64, std::span<const char> bytes) override
    {
        frames_.take(bytes);
        if (!output_.write(bytes.data(), qint64(bytes.size())))
            fail();
    }
    void finish() override
    {
        const QByteArray info = mp3InfoFrame(sampleRate_, kilobitsPerSecond_, frames_.frames());
        const qint64 end = output_.position();
        if (!output_.seek(TagRoom) || !output_.write(info.constData(), info.size()) ||
            !output_.seek(end) || !output_.flush())
            fail();
    }
    // Each MPEG-2 Layer III frame is 576 samples.
    qint64 playedMilliseconds() const override
    {
        return frames_.frames() * 576 * 1000 / sampleRate_;
    }

private:
    static constexpr qint64 TagRoom = 16384;

    [[noreturn]] void fail() const
    {
        throw text::Error(QStringLiteral("%1 (%2)").arg(
            messages::shown(messages::Id::SoundNotWritten), output_.failure()));
    }

    FileOutput output_;
    const int sampleRate_;
    const int kilobitsPerSecond_;
    Mp3FrameCounter frames_;
};

} // namespace

std::unique_ptr<ContainerWriter> makeContainerWriter(AudioFormat format, QFileDevice& device,
                                                     int sampleRate, const AudioTags& tags,
                                                     int kilobitsPerSecond)
{
    switch (format) {
    case AudioFormat::Wav:
        return std::make_unique<WavContainer>(device, sampleRate, tags);
    case AudioFormat::Flac:
        return std::make_unique<FlacContainer>(device, sampleRate);
    case AudioFormat::Vorbis:
        return std::make_unique<OggContainer>(device, OggContainer::Codec::Vorbis, sampleRate);
    case AudioFormat::Opus:
        return std::make_unique<OggContainer>(device, OggContainer::Codec::Opus, sampleRate);
    case AudioFormat::Mp3:
        return std::make_unique<Mp3Container>(device, sampleRate, kilobitsPerSecond);
    }
    Q_UNREACHABLE();
    return nullptr;
}

} // namespace gravar
