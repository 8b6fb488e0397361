#include "oggcontainer.h"

#include "messages/messages.h"
#include "text/error.h"

#include <cstring>

namespace gravar {

namespace {

// The encoder's name as a comment header gives it, and no comments.
QByteArray emptyComments(OggContainer::Codec codec)
{
    const QByteArray vendor("Lorvik");
    QByteArray packet =
        codec == OggContainer::Codec::Vorbis ? QByteArray("\x03vorbis", 7) : QByteArray("OpusTags");
    const auto putLittleEndian = [&packet](quint32 value) {
        for (int i = 0; i < 4; ++i)
            packet += char((value >> (8 * i)) & 0xff);
    };
    putLittleEndian(quint32(vendor.size()));
    packet += vendor;
    putLittleEndian(0);
    if (codec == OggContainer::Codec::Vorbis)
        packet += char(1); // the framing bit
    return packet;
}

// The same serial number for every file: nothing here chains streams, and the same audio
// makes the same bytes.
constexpr int SerialNumber = 0x4c6f7276;

} // namespace

OggContainer::OggContainer(QFileDevice& device, Codec codec, int sampleRate)
    : output_(device)
    , codec_(codec)
    , sampleRate_(sampleRate)
{
    ogg_stream_init(&stream_, SerialNumber);
}

OggContainer::~OggContainer()
{
    ogg_stream_clear(&stream_);
}

// Vorbis's identification (0) and setup (2) headers, Opus's head (0): each alone on the first
// page, then the comments and the setup on pages of their own, as the formats ask.
void OggContainer::header(qint32 index, std::span<const char> bytes)
{
    if (headersDone_)
        return;
    if (index == 0) {
        put(bytes, 0, false);
        writePages(true);
        if (codec_ == Codec::Opus) {
            if (bytes.size() >= 12)
                preSkip_ = quint8(bytes[10]) | quint8(bytes[11]) << 8;
            granule_ = preSkip_;
            put(emptyComments(codec_), 0, false);
            writePages(true);
            headersDone_ = true;
        }
        return;
    }
    put(emptyComments(codec_), 0, false);
    put(bytes, 0, false);
    writePages(true);
    headersDone_ = true;
}

void OggContainer::packet(qint64 value, std::span<const char> bytes)
{
    if (!headersDone_)
        fail();
    if (codec_ == Codec::Vorbis) {
        if (previousBlock_ > 0)
            granule_ += previousBlock_ / 4 + value / 4;
        previousBlock_ = value;
    } else {
        granule_ += value;
    }
    // One behind: the last packet of the stream carries its end.
    if (holding_)
        put({held_.constData(), size_t(held_.size())}, heldGranule_, false);
    held_ = QByteArray(bytes.data(), qsizetype(bytes.size()));
    heldGranule_ = granule_;
    holding_ = true;
    writePages(false);
}

void OggContainer::finish()
{
    if (!headersDone_)
        fail();
    if (holding_)
        put({held_.constData(), size_t(held_.size())}, heldGranule_, true);
    holding_ = false;
    writePages(true);
    if (!output_.flush())
        fail();
}

qint64 OggContainer::playedMilliseconds() const
{
    if (codec_ == Codec::Opus)
        return (granule_ - preSkip_) / 48;
    return granule_ * 1000 / sampleRate_;
}

void OggContainer::put(std::span<const char> bytes, qint64 granule, bool last)
{
    ogg_packet packet{};
    packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    packet.bytes = long(bytes.size());
    packet.b_o_s = packetNumber_ == 0;
    packet.e_o_s = last;
    packet.granulepos = granule;
    packet.packetno = packetNumber_++;
    if (ogg_stream_packetin(&stream_, &packet) != 0)
        fail();
}

void OggContainer::writePages(bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream_, &page) : ogg_stream_pageout(&stream_, &page)) {
        if (!output_.write(reinterpret_cast<const char*>(page.header), page.header_len) ||
            !output_.write(reinterpret_cast<const char*>(page.body), page.body_len))
            fail();
    }
}

void OggContainer::fail() const
{
    throw text::Error(QStringLiteral("%1 (%2)").arg(
        messages::shown(messages::Id::SoundNotWritten),
        output_.failure().isEmpty() ? QStringLiteral("Ogg") : output_.failure()));
}

} // namespace gravar
