#pragma once

#include <QByteArray>

#include <span>

namespace gravar {

// The frames of an MPEG-2 Layer III stream (espeak-ng's 22,050 Hz is MPEG-2), counted as the
// stream goes by in pieces of any size, so that its length can be written at its start.
class Mp3FrameCounter {
public:
    void take(std::span<const char> bytes);
    qint64 frames() const { return frames_; }

private:
    QByteArray header_;   // the bytes of a frame header not yet whole
    qint64 skipping_ = 0; // bytes of the current frame still to come
    qint64 frames_ = 0;
};

// The frame that tells a player how long a constant-rate stream is (the "Info" header that
// LAME writes): an MPEG-2 Layer III frame of silence at the stream's own rate, mono, that
// carries the count of the frames after it. Without it a player guesses the length from the
// file's size, and the ID3 tag's room misleads it. Throws text::Error for a rate that MPEG-2
// Layer III has not.
QByteArray mp3InfoFrame(int sampleRate, int kilobitsPerSecond, qint64 frames);

} // namespace gravar
