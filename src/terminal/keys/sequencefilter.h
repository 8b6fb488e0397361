#pragma once

#include "keydecoder.h"

#include <QByteArray>

namespace terminal {

// Keeps from libtermkey the control sequences that no key sends and that it cannot take.
// libtermkey 0.22 looks up a CSI sequence's handler by its final byte and then reads its table
// with the whole command, private marker and intermediate byte included: "ESC [ SP A" or
// "ESC [ = P", which a paste may hold, read outside the table and may crash. Keys send CSI
// sequences of digits and semicolons alone, and numbers of a few digits; any other is dropped
// whole, with the Esc that introduced it. A CSI sequence is held back until its final byte; an Esc,
// until the next byte shows whether a sequence starts.
//
// A sequence starts where libtermkey would start one: at Esc followed by "[", however the two
// came to follow each other, and at the byte 0x9B where the terminal writes single bytes.
// Control strings (DCS, OSC: "ESC P", "ESC ]", 0x90, 0x9D), which no key sends either, are
// dropped whole, so that libtermkey never waits for the end of one.
// Where it writes UTF-8, the bytes 0x80 to 0xBF that continue no character are dropped:
// libtermkey would take 0x9B as a CSI, 0x90 and 0x9D as the start of a string that swallows
// the keys after it.
class SequenceFilter {
public:
    explicit SequenceFilter(KeyDecoder::Characters characters);

    // The bytes to hand to libtermkey, in order; what may begin a sequence is held back.
    QByteArray take(const QByteArray& bytes);
    // Whether bytes are held back, waiting for those that tell what they are.
    bool holding() const { return !held_.isEmpty() || stringLength_ > 0; }
    // What is held back, to be taken as it is, with everything before it: no more bytes came
    // in time. A sequence that was to be dropped stays dropped.
    QByteArray release();

private:
    void takeByte(unsigned char byte);
    void takeInCsi(unsigned char byte);
    void takeCharacterByte(unsigned char byte);
    void pass(unsigned char byte);
    void handOn(const QByteArray& bytes);
    void startCsi(unsigned char introducer);
    void takeInString(unsigned char byte);
    void startString();

    const KeyDecoder::Characters characters_;
    QByteArray out_;            // what take() hands on
    QByteArray held_;           // a held Esc, or the CSI sequence under way
    bool inCsi_ = false;        // held_ is a CSI sequence under way
    bool dropping_ = false;     // ... and one that no key sends
    int digitsInARow_ = 0;      // of the number it is at
    char lastHandedOn_ = 0;     // the last byte libtermkey got
    int continuationBytes_ = 0; // still to come in the UTF-8 character under way
    int stringLength_ = 0;      // of the control string being dropped; 0 when none is
    bool stringEscape_ = false; // its last byte was an Esc
};

} // namespace terminal
