#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace testsupport {

// Listens to what the default sink plays, through its monitor source, and remembers for every
// block of about 5 ms when it played (on the steady clock, CLOCK_MONOTONIC) and whether it
// held sound. Recording runs in a thread of its own from construction to destruction.
//
// Make it before the speech to listen to: it asks for a low latency, which also makes a null
// sink play in real time instead of up to two seconds ahead.
class SinkMonitor {
public:
    using Clock = std::chrono::steady_clock;

    // Samples whose magnitude is above this (about -54 dBFS) are sound.
    static constexpr int soundThreshold = 64;

    // Connects to the sound server (the default one, or the one at that address) and returns
    // once blocks are coming in with good times, which can take most of a second. Throws
    // std::runtime_error with the server's reason when it cannot, or when nothing usable comes
    // in within a few seconds.
    explicit SinkMonitor(const char* source = "@DEFAULT_MONITOR@", const char* server = nullptr);
    ~SinkMonitor();
    SinkMonitor(const SinkMonitor&) = delete;
    SinkMonitor& operator=(const SinkMonitor&) = delete;

    // Length of a block.
    Clock::duration blockLength() const;
    // When the newest block recorded so far ended playing: every query below knows only the
    // blocks up to here.
    Clock::time_point recordedUntil() const;
    // Whether a block that played at least partly within [from, to) held sound.
    bool soundBetween(Clock::time_point from, Clock::time_point to) const;
    // When the first block with sound that began playing at or after t began.
    std::optional<Clock::time_point> firstSoundAfter(Clock::time_point t) const;
    // When the last block with sound so far ended playing.
    std::optional<Clock::time_point> lastSound() const;

    // The two below are timed to the sample, for measuring delays of a few milliseconds.
    // When the first sound played at or after t began (t itself if sound was playing then).
    std::optional<Clock::time_point> soundStartFrom(Clock::time_point t) const;
    // When the last sound played before t ended (t itself if sound was still playing then).
    std::optional<Clock::time_point> soundEndBefore(Clock::time_point t) const;

    // These wait, letting the caller's events run, at most `timeout`, and say whether it came.
    // Until everything played up to t has been recorded.
    bool waitRecordedUntil(Clock::time_point t,
                           Clock::duration timeout = std::chrono::seconds(10)) const;
    // Until sound has played for `length` from its first block after `since`.
    bool waitSoundFor(Clock::time_point since, Clock::duration length,
                      Clock::duration timeout = std::chrono::seconds(10)) const;

private:
    class Recorder;
    std::unique_ptr<Recorder> recorder_;
};

// For a test's set-up: starts `monitor` on the default sound server and returns an empty text,
// or returns why it could not and how to start one, for QVERIFY2.
QString startListening(std::unique_ptr<SinkMonitor>& monitor);

} // namespace testsupport
