#pragma once

#include "samplequeue.h"

#include <QObject>
#include <QString>

#include <pulse/pulseaudio.h>

#include <deque>
#include <span>
#include <vector>

namespace engines::espeak {

// Plays synthesised speech through one low-latency PulseAudio stream and tells, at the
// moment it is heard, that a text's sound has ended. Sound waits in a queue of about a
// second ahead of playback, so dropping it silences at once and a long text is never made
// all in advance.
//
// PulseAudio runs in its own thread (a threaded main loop). The synthesis thread hands sound
// over with beginText/append/endText; the GUI thread only drops and asks, taking the main
// loop's lock, which the sound thread holds for microseconds at a time.
class SoundOutput : public QObject {
    Q_OBJECT

public:
    // Starts the sound thread; connect() starts talking to the server. Throws
    // components::ComponentError when the thread cannot start.
    explicit SoundOutput(int sampleRate);
    ~SoundOutput() override;

    // Connects to the sound server unless connected or connecting already; a connection that
    // failed or broke is replaced. Never waits for the server: a failure is signalled.
    void connect();

    // Synthesis side, see SampleQueue. append() waits while a second of sound is queued
    // and returns false as soon as the text is dropped.
    void beginText(TextId id);
    bool append(TextId id, std::span<const qint16> samples);
    void endText(TextId id);

    // Silences at once: drops the queued and the buffered sound and forgets every text
    // numbered below firstKept, whose end will then never be reported.
    void dropBefore(TextId firstKept);
    bool isDropped(TextId id) const { return queue_.isDropped(id); }
    TextId firstKept() const { return queue_.firstKept(); }

signals:
    // Both come from the sound thread, or from the thread that called connect(): connect to
    // them with queued connections, and never call back into the output from them directly.
    // The text's sound has been played to its last audible sample.
    void textHeard(engines::espeak::TextId id);
    // The connection or the stream failed; one for each connection.
    void failed(const QString& description);

private:
    struct ReachedEnd {
        TextId id = 0;
        qint64 position = 0;
        pa_usec_t deadline = PA_USEC_INVALID; // when it is heard, once the timing is known
    };

    // Everything below runs with the main loop's lock held.
    void openContext();
    void closeContext();
    void openStream();
    void closeStream();
    bool streamReady() const;
    void feedStream();
    void timeReachedEnds();
    void reportHeardEnds();
    void armTimer();
    void reportFailure(const QString& what, int error);

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onStreamWritable(pa_stream* stream, size_t bytes, void* self);
    static void onStreamUnderflow(pa_stream* stream, void* self);
    static void onTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                        void* self);

    const int sampleRate_;
    SampleQueue queue_;

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* timer_ = nullptr;
    bool contextWasReady_ = false;
    bool failureReported_ = false; // one report for each connection
    std::deque<ReachedEnd> reachedEnds_;
    std::vector<qint16> scratch_;
};

} // namespace engines::espeak
