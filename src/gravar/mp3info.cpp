#include "mp3info.h"

#include "text/error.h"

#include <array>

namespace gravar {

namespace {

// MPEG-2 Layer III (ISO/IEC 13818-3): its bit rates by index, and its sample rates.
constexpr std::array<int, 15> KilobitsByIndex{0,  8,  16, 24,  32,  40,  48, 56,
                                              64, 80, 96, 112, 128, 144, 160};
constexpr std::array<int, 3> SampleRates{22050, 24000, 16000};
constexpr int HeaderBytes = 4;
constexpr int MonoSideInfoBytes = 9;

// A frame's bytes: 72 bytes per kilobit per second over the sample rate in kHz, and the
// padding byte when the header asks for it.
qint64 frameBytes(int kilobitsPerSecond, int sampleRate, bool padded)
{
    return qint64(72) * kilobitsPerSecond * 1000 / sampleRate + (padded ? 1 : 0);
}

// The length of the frame whose header this is; 0 when it is not an MPEG-2 Layer III header.
qint64 frameBytesOf(const QByteArray& header)
{
    const auto byte = [&](int i) { return quint8(header[i]); };
    if (byte(0) != 0xFF || (byte(1) & 0xFE) != 0xF2)
        return 0;
    const int bitrateIndex = byte(2) >> 4;
    const int rateIndex = (byte(2) >> 2) & 3;
    if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    return frameBytes(KilobitsByIndex[bitrateIndex], SampleRates[rateIndex], byte(2) & 2);
}

} // namespace

void Mp3FrameCounter::take(std::span<const char> bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        if (skipping_ > 0) {
            const qint64 skipped = qMin<qint64>(skipping_, qint64(bytes.size() - at));
            skipping_ -= skipped;
            at += size_t(skipped);
            continue;
        }
        header_ += bytes[at++];
        if (header_.size() < HeaderBytes)
            continue;
        const qint64 length = frameBytesOf(header_);
        header_.clear();
        // The encoder writes frames and nothing else: anything else would be a fault here.
        if (length == 0)
            throw text::Error(QStringLiteral("the MP3 encoder wrote something that is no frame"));
        ++frames_;
        skipping_ = length - HeaderBytes;
    }
}

QByteArray mp3InfoFrame(int sampleRate, int kilobitsPerSecond, qint64 frames)
{
    int rateIndex = 0;
    while (rateIndex < int(SampleRates.size()) && SampleRates[rateIndex] != sampleRate)
        ++rateIndex;
    int bitrateIndex = 1;
    while (bitrateIndex < int(KilobitsByIndex.size()) &&
           KilobitsByIndex[bitrateIndex] != kilobitsPerSecond)
        ++bitrateIndex;
    if (rateIndex == int(SampleRates.size()) || bitrateIndex == int(KilobitsByIndex.size()))
        throw text::Error(QStringLiteral("no MPEG-2 Layer III frame at %1 Hz and %2 kb/s")
                              .arg(sampleRate)
                              .arg(kilobitsPerSecond));
    QByteArray frame(frameBytes(kilobitsPerSecond, sampleRate, false), '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xF3); // MPEG-2, Layer III, no CRC
    frame[2] = char((bitrateIndex << 4) | (rateIndex << 2));
    frame[3] = char(0xC0); // mono
    const int tagAt = HeaderBytes + MonoSideInfoBytes;
    frame.replace(tagAt, 4, "Info");
    frame[tagAt + 7] = 1; // flags: the frame count follows
    for (int i = 0; i < 4; ++i)
        frame[tagAt + 8 + i] = char((frames >> (8 * (3 - i))) & 0xFF);
    return frame;
}

} // namespace gravar
