/*
 * Joins FLAC frames encoded apart into one stream. The constructor writes the marker, a
 * provisional information block and the padding; packet gives each frame its new number,
 * recomputes both checks and gathers the sizes; finish goes back to fill in the information block.
 * Frames must come in playing order, since each one's number is the sum of the samples before it.
 * All writes go through output_, and a failed one throws text::Error with the device's reason.
 */
#include "flaccontainer.h"

#include "messages/messages.h"
#include "text/error.h"

#include <algorithm>
#include <array>

namespace gravar {

namespace {

// Room for the tags, chapters included, so that TagLib writes them in place.
constexpr int PaddingBytes = 32768;
constexpr int StreamInfoBytes = 34;

// The frame header's check (polynomial x^8 + x^2 + x + 1) and the whole frame's (x^16 +
// x^15 + x^2 + 1), as the FLAC format defines them.
template <typename Sum, Sum Polynomial> constexpr std::array<Sum, 256> crcTable()
{
    std::array<Sum, 256> table{};
    constexpr int Shift = 8 * sizeof(Sum) - 8;
    for (unsigned byte = 0; byte < 256; ++byte) {
        // The byte starts at the top of the register, where the bits leave first. For the 8-bit
        // sum, byte 1 reaches the top after seven shifts and the eighth brings in the polynomial:
        // entry 1 is 0x07.
        Sum sum = Sum(byte << Shift);
        for (int bit = 0; bit < 8; ++bit)
            sum = Sum((sum & (Sum(1) << (Shift + 7))) ? (sum << 1) ^ Polynomial : sum << 1);
        table[byte] = sum;
    }
    return table;
}

constexpr auto Crc8Table = crcTable<quint8, 0x07>();
constexpr auto Crc16Table = crcTable<quint16, 0x8005>();

quint8 crc8(const char* bytes, qsizetype size)
{
    quint8 sum = 0;
    for (qsizetype i = 0; i < size; ++i)
        sum = Crc8Table[sum ^ quint8(bytes[i])];
    return sum;
}

quint16 crc16(const char* bytes, qsizetype size)
{
    quint16 sum = 0;
    for (qsizetype i = 0; i < size; ++i)
        sum = quint16((sum << 8) ^ Crc16Table[(sum >> 8) ^ quint8(bytes[i])]);
    return sum;
}

// A number in the frame header's UTF-8-like code: up to 36 bits in up to 7 bytes.
QByteArray codedNumber(qint64 number)
{
    if (number < 0x80)
        return QByteArray(1, char(number));
    // A code of n bytes holds 5n + 1 bits: 11 in two bytes, 16 in three. So 4096, past 2047, takes
    // three and becomes E1 80 80.
    int length = 2;
    while (length < 7 && number >= (qint64(1) << (5 * length + 1)))
        ++length;
    QByteArray coded(length, '\0');
    for (int i = length - 1; i > 0; --i) {
        coded[i] = char(0x80 | (number & 0x3f));
        number >>= 6;
    }
    // The shift leaves as many leading ones as there are bytes, then a zero; what remains of the
    // number fills the low bits.
    coded[0] = char((0xff00 >> length) | number);
    return coded;
}

int codedLength(quint8 first)
{
    int length = 0;
    // The leading ones of the first byte give the length; none means a single byte.
    while (length < 8 && (first & (0x80 >> length)))
        ++length;
    return length == 0 ? 1 : length;
}

void putBigEndian(QByteArray& into, qint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        into += char((value >> (8 * i)) & 0xff);
}

} // namespace

FlacContainer::FlacContainer(QFileDevice& device, int sampleRate)
    : output_(device)
    , sampleRate_(sampleRate)
{
    if (!output_.write("fLaC", 4))
        fail();
    writeStreamInfo();
    QByteArray padding;
    putBigEndian(padding, (0x80 | 1) << 24 | PaddingBytes, 4); // the last block: padding
    padding += QByteArray(PaddingBytes, '\0');
    if (!output_.write(padding.constData(), padding.size()))
        fail();
}

void FlacContainer::writeStreamInfo()
{
    QByteArray block;
    putBigEndian(block, StreamInfoBytes, 4); // not the last block: the padding follows
    // The last block is left out of the minimum, as the format allows it to be shorter, unless it
    // is the only one. Sixteen is the least the format accepts, and stands in while no frame has
    // come.
    putBigEndian(block, std::max<qint64>(smallestBlock_ ? smallestBlock_ : lastBlock_, 16), 2);
    putBigEndian(block, std::max<qint64>(largestBlock_, std::max<qint64>(lastBlock_, 16)), 2);
    putBigEndian(block, smallestFrame_, 3);
    putBigEndian(block, largestFrame_, 3);
    // 20 bits of rate, 3 of channels less one, 5 of bits per sample less one, 36 of samples.
    const quint64 packed = quint64(sampleRate_) << 44 | quint64(0) << 41 | quint64(15) << 36 |
                           (quint64(samples_) & ((quint64(1) << 36) - 1));
    putBigEndian(block, qint64(packed), 8);
    block += QByteArray(16, '\0'); // no MD5: unknown
    if (!output_.write(block.constData(), block.size()))
        fail();
}

void FlacContainer::packet(qint64 samples, std::span<const char> frame)
{
    frame_ = QByteArray(frame.data(), qsizetype(frame.size()));
    if (frame_.size() < 8)
        fail();
    // Frames of any size, numbered by sample.
    frame_[1] = char(frame_[1] | 0x01);
    // The old number's length is read before it is overwritten. The new one may be longer, so the
    // frame can grow: from one byte to three at sample 4096.
    const int numberLength = codedLength(quint8(frame_[4]));
    frame_.replace(4, numberLength, codedNumber(samples_));
    qsizetype headerEnd = 4 + codedNumber(samples_).size();
    const int blockCode = quint8(frame_[2]) >> 4;
    const int rateCode = quint8(frame_[2]) & 0x0f;
    // These codes mean that the block size or the rate follows the number, in one or two bytes;
    // the header's check comes after them.
    headerEnd += blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
    headerEnd += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    frame_[headerEnd] = char(crc8(frame_.constData(), headerEnd));
    // Taken after the header's check is stored, because this sum covers that byte too, and
    // everything but its own two bytes.
    const quint16 sum = crc16(frame_.constData(), frame_.size() - 2);
    frame_[frame_.size() - 2] = char(sum >> 8);
    frame_[frame_.size() - 1] = char(sum & 0xff);
    if (!output_.write(frame_.constData(), frame_.size()))
        fail();

    // A block enters the minimum only when another frame follows it, which proves it was not the
    // last.
    if (lastBlock_ > 0)
        smallestBlock_ = smallestBlock_ ? std::min(smallestBlock_, lastBlock_) : lastBlock_;
    largestBlock_ = std::max(largestBlock_, lastBlock_);
    lastBlock_ = samples;
    smallestFrame_ =
        smallestFrame_ ? std::min<qint64>(smallestFrame_, frame_.size()) : frame_.size();
    largestFrame_ = std::max<qint64>(largestFrame_, frame_.size());
    samples_ += samples;
}

void FlacContainer::finish()
{
    // Includes the bytes still pending. The information block starts right after the four-byte
    // marker and keeps its length, so rewriting it leaves the padding and the frames untouched.
    const qint64 end = output_.position();
    if (!output_.seek(4))
        fail();
    writeStreamInfo();
    if (!output_.seek(end) || !output_.flush())
        fail();
}

void FlacContainer::fail() const
{
    throw text::Error(QStringLiteral("%1 (%2)").arg(
        messages::shown(messages::Id::SoundNotWritten),
        output_.failure().isEmpty() ? QStringLiteral("FLAC") : output_.failure()));
}

} // namespace gravar
