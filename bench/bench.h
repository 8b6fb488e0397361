#pragma once

#include "launch.h"
#include "sinkmonitor.h"
#include "table.h"

#include <QString>

#include <memory>

namespace bench {

struct Options {
    int runs = 5;          // of each timed start-up
    int presses = 50;      // of Space at random points of speech
    int stallSeconds = 60; // of reading at the maximum speed, watching the window
    QString scratch;       // where the generated files go
    QString lorvik;        // the program to measure, and the probe to load into it
    QString probe;
};

// What every figure needs: the options, the results, and the sink monitor that hears what
// the sound server plays.
class Bench {
public:
    explicit Bench(Options options);

    const Options& options() const { return options_; }
    Table& table() { return table_; }
    const testsupport::SinkMonitor& monitor() const { return *monitor_; }

    // When the first sound at or after t began, waiting for it to be played and recorded.
    // Throws std::runtime_error when none comes within the time.
    Clock::time_point waitForSoundFrom(Clock::time_point t,
                                       std::chrono::milliseconds timeout = 10s);
    // Waits until everything played up to t has been recorded.
    void waitForRecordingUntil(Clock::time_point t);
    // Waits until the sink has been silent for a while, so that runs do not overlap.
    void waitForSilence();
    // After a figure, measured or failed: waits until nothing it started runs or plays and the
    // sink has fallen silent, so that the next figure begins on a quiet machine. What it left
    // running is killed, and named in the std::runtime_error this throws then.
    void endFigure();

private:
    Options options_;
    Table table_;
    // Made before any speech: a null sink plays in real time only with a low-latency
    // client such as this one.
    std::unique_ptr<testsupport::SinkMonitor> monitor_;
};

double milliseconds(Clock::duration duration);

// A file a figure reads, with the name the table gives it ("10M lines").
struct NamedFile {
    QString path;
    QString what;
};

} // namespace bench
