#pragma once

#include "containerwriter.h"
#include "fileoutput.h"

#include <QByteArray>

#include <ogg/ogg.h>

namespace gravar {

// One Ogg stream of Vorbis or Opus packets from stretches encoded each by its own. Every
// stretch begins with the same headers (the same settings make the same ones): the first
// stretch's are the stream's, and its comment header is written here, with nothing in it
// yet but the encoder's name (TagLib writes the tags once the audio is whole). Each packet's
// place in samples is reckoned as a decoder reckons it: a Vorbis packet gives a quarter of
// its block and a quarter of the one before; an Opus packet its own length at 48 kHz, after
// the stream's pre-skip.
class OggContainer final : public ContainerWriter {
public:
    enum class Codec { Vorbis, Opus };

    OggContainer(QFileDevice& device, Codec codec, int sampleRate);
    ~OggContainer() override;

    void header(qint32 index, std::span<const char> bytes) override;
    void packet(qint64 value, std::span<const char> bytes) override;
    void finish() override;
    qint64 playedMilliseconds() const override;

private:
    void put(std::span<const char> bytes, qint64 granule, bool last);
    void writePages(bool flush);
    [[noreturn]] void fail() const;

    FileOutput output_;
    const Codec codec_;
    const int sampleRate_;
    ogg_stream_state stream_{};
    qint64 packetNumber_ = 0;
    qint64 granule_ = 0;       // Opus: from the pre-skip on
    qint64 preSkip_ = 0;       // Opus
    qint64 previousBlock_ = 0; // Vorbis: 0 before the first packet
    QByteArray held_;          // the last packet, written once it is known whether it ends
    qint64 heldGranule_ = 0;
    bool headersDone_ = false;
    bool holding_ = false;
};

} // namespace gravar
