#include "sequencefilter.h"

#include <utility>

namespace terminal {

namespace {

constexpr unsigned char Esc = 0x1b;
constexpr unsigned char SingleByteCsi = 0x9b;
constexpr unsigned char SingleByteDcs = 0x90;
constexpr unsigned char SingleByteOsc = 0x9d;
constexpr unsigned char StringTerminator = 0x9c;
// A control string longer than this is cut off: no more of it is dropped.
constexpr int LongestString = 256;
// No key's CSI sequence is longer, nor any of its numbers (a character's code, up to
// 1114111); a longer one is dropped whole. libtermkey reads a number past its range as a
// negative one, and looks that up outside its tables.
constexpr qsizetype LongestCsi = 64;
constexpr int LongestNumber = 7;

// What a key's CSI sequence holds between its introducer and its final byte.
bool isKeyParameter(unsigned char byte)
{
    return (byte >= '0' && byte <= '9') || byte == ';';
}

// libtermkey ends a CSI sequence at the first byte from 0x40 to 0x7F after its introducer.
bool endsCsi(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0x7f;
}

bool continuesUtf8(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0xbf;
}

// The bytes that follow a UTF-8 character's first byte. Fewer than libtermkey counts for the
// rarest first bytes, never more: a byte counted here as part of a character is one
// libtermkey reads as part of it too.
int continuationsAfter(unsigned char byte)
{
    if (byte >= 0xc2 && byte <= 0xdf)
        return 1;
    if (byte >= 0xe0 && byte <= 0xef)
        return 2;
    if (byte >= 0xf0 && byte <= 0xf4)
        return 3;
    return 0;
}

} // namespace

SequenceFilter::SequenceFilter(KeyDecoder::Characters characters)
    : characters_(characters)
{
}

QByteArray SequenceFilter::take(const QByteArray& bytes)
{
    out_.reserve(bytes.size());
    for (const char byte : bytes)
        takeByte(static_cast<unsigned char>(byte));
    return std::exchange(out_, {});
}

QByteArray SequenceFilter::release()
{
    if (dropping_)
        held_.clear();
    inCsi_ = dropping_ = false;
    stringLength_ = 0;
    continuationBytes_ = 0;
    handOn(std::exchange(held_, {}));
    lastHandedOn_ = 0; // libtermkey takes all it has as keys now: nothing follows an Esc
    return std::exchange(out_, {});
}

void SequenceFilter::takeByte(unsigned char byte)
{
    if (inCsi_) {
        takeInCsi(byte);
        return;
    }
    if (stringLength_ > 0) {
        takeInString(byte);
        return;
    }
    if (characters_ == KeyDecoder::Characters::Utf8) {
        if (continuationBytes_ > 0 && continuesUtf8(byte)) {
            --continuationBytes_;
            pass(byte);
            return;
        }
        continuationBytes_ = continuationsAfter(byte);
        if (continuesUtf8(byte))
            return; // continues no character
    } else if (byte == SingleByteCsi) {
        startCsi(byte);
        return;
    } else if (byte == SingleByteDcs || byte == SingleByteOsc) {
        startString();
        return;
    }
    takeCharacterByte(byte);
}

void SequenceFilter::takeCharacterByte(unsigned char byte)
{
    const bool afterEsc =
        held_.isEmpty() ? lastHandedOn_ == char(Esc) : held_ == QByteArrayView("\x1b");
    if (byte == '[' && afterEsc) {
        startCsi(byte);
        return;
    }
    if ((byte == 'P' || byte == ']') && held_ == QByteArrayView("\x1b")) {
        held_.clear();
        startString();
        return;
    }
    if (byte == Esc) {
        // Two Escs: the first goes on, as the key or as Alt with the second.
        handOn(std::exchange(held_, {}));
        held_ = QByteArray(1, char(Esc));
        return;
    }
    pass(byte);
}

void SequenceFilter::takeInCsi(unsigned char byte)
{
    held_ += char(byte);
    if (!endsCsi(byte)) {
        digitsInARow_ = (byte >= '0' && byte <= '9') ? digitsInARow_ + 1 : 0;
        if (!isKeyParameter(byte) || held_.size() > LongestCsi || digitsInARow_ > LongestNumber)
            dropping_ = true;
        return;
    }
    if (dropping_)
        held_.clear();
    inCsi_ = dropping_ = false;
    handOn(std::exchange(held_, {}));
}

// A control string (DCS, OSC) ends at ST, 0x9C or "ESC \\". No key sends one: it is dropped
// whole, up to a length past which it is cut off, so that libtermkey never holds an unfinished
// one (it would wait for its end, and the keys after it with it).
void SequenceFilter::takeInString(unsigned char byte)
{
    const bool ended = byte == StringTerminator || (stringEscape_ && byte == '\\') ||
                       ++stringLength_ > LongestString;
    stringEscape_ = byte == Esc;
    if (ended)
        stringLength_ = 0;
}

void SequenceFilter::startString()
{
    stringLength_ = 1;
    stringEscape_ = false;
}

// Hands on what is held, then the byte.
void SequenceFilter::pass(unsigned char byte)
{
    handOn(std::exchange(held_, {}));
    handOn(QByteArray(1, char(byte)));
}

void SequenceFilter::handOn(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    out_ += bytes;
    lastHandedOn_ = bytes.back();
}

void SequenceFilter::startCsi(unsigned char introducer)
{
    held_ += char(introducer); // after the Esc held, if there is one
    inCsi_ = true;
    dropping_ = false;
    digitsInARow_ = 0;
}

} // namespace terminal
