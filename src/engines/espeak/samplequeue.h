#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <span>

namespace engines::espeak {

// Texts are numbered in the order they are handed over, from 1.
using TextId = quint64;

// Where a text's sound ends in the stream of samples: just after its last audible sample.
// Positions count every sample ever queued, dropped ones included.
struct TextEnd {
    TextId id = 0;
    qint64 position = 0;
};

// The sound synthesised ahead of playback, at most `capacity` samples of it, with the places
// where each text's sound ends. The synthesis thread appends and waits while the queue is
// full; the playback side takes samples as the sound server asks for them. Dropping texts
// empties it at once and wakes a waiting synthesis, which then abandons its text.
class SampleQueue {
public:
    SampleQueue(qsizetype capacity, qint16 audibleThreshold);

    // Synthesis side: a text's samples come between beginText() and endText().
    void beginText(TextId id);
    // Waits for room; returns false, at once, when the text has been dropped.
    bool append(TextId id, std::span<const qint16> samples);
    void endText(TextId id);

    // Playback side: copies the oldest samples into out and returns how many.
    qsizetype take(std::span<qint16> out);
    // The oldest text end whose position has been taken, if any; each is returned once.
    std::optional<TextEnd> takeReachedEnd();
    qint64 takenCount() const;

    // Forgets every text numbered below firstKept, and all queued sound.
    void dropBefore(TextId firstKept);
    bool isDropped(TextId id) const;
    TextId firstKept() const;

private:
    bool isDroppedLocked(TextId id) const { return id < firstKept_; }

    const qsizetype capacity_;
    const qint16 audibleThreshold_;

    mutable std::mutex mutex_;
    std::condition_variable roomOrDrop_;
    std::deque<qint16> samples_;
    std::deque<TextEnd> ends_;
    qint64 takenCount_ = 0; // samples taken or dropped; the first queued one has this position
    qint64 audibleEnd_ = 0; // position after the last audible sample of the current text
    TextId firstKept_ = 0;
};

} // namespace engines::espeak
