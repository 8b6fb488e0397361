/*
 * Turns the sink monitor's record into waits a figure can build on: each polls until a deadline
 * and throws std::runtime_error once it has passed. Silence is judged only on audio already
 * recorded, so waitForSilence goes through waitForRecordingUntil first. endFigure ends leftover
 * processes, then looks for streams, and waits for silence only when no stream is left.
 */
#include "bench.h"
#include "leftovers.h"

#include <QThread>

#include <stdexcept>

namespace bench {

namespace {

constexpr auto pollInterval = 2ms;
constexpr auto quietBetweenRuns = 300ms;
// For what a figure ended to be gone: a server's helpers, a stream its ended client left.
constexpr auto endingGrace = 5s;

} // namespace

Bench::Bench(Options options)
    : options_(std::move(options))
    , monitor_(std::make_unique<testsupport::SinkMonitor>())
{
}

Clock::time_point Bench::waitForSoundFrom(Clock::time_point t, std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (const auto start = monitor_->soundStartFrom(t))
            return *start;
        QThread::usleep(std::chrono::microseconds(pollInterval).count());
    }
    throw std::runtime_error("no sound came within the time");
}

void Bench::waitForRecordingUntil(Clock::time_point t)
{
    // Comes to about t + 10 s, so a t still to come is not charged against the allowance: for t
    // 400 ms ahead, the limit is 10.4 s from now.
    const Clock::time_point deadline = Clock::now() + 10s + (t - Clock::now());
    while (monitor_->recordedUntil() < t) {
        if (Clock::now() > deadline)
            throw std::runtime_error("the sink monitor stopped recording");
        QThread::usleep(std::chrono::microseconds(pollInterval).count());
    }
}

void Bench::waitForSilence()
{
    const Clock::time_point deadline = Clock::now() + 30s;
    while (Clock::now() < deadline) {
        const Clock::time_point now = Clock::now();
        // Sound played just before now may not be recorded yet; asking without this wait could
        // take a busy sink for a silent one.
        waitForRecordingUntil(now);
        const auto lastEnd = monitor_->soundEndBefore(now);
        if (!lastEnd || now - *lastEnd >= quietBetweenRuns)
            return;
        // Sleeps only for what is missing: if the last sound ended 100 ms before now, 200 ms
        // remain. The loop then asks again, as new sound may have begun meanwhile.
        QThread::usleep(std::chrono::duration_cast<std::chrono::microseconds>(quietBetweenRuns -
                                                                              (now - *lastEnd))
                            .count());
    }
    throw std::runtime_error("the sink never fell silent: is another program playing on it?");
}

void Bench::endFigure()
{
    QStringList left;
    const QStringList processes = endLeftoverProcesses(endingGrace);
    if (!processes.isEmpty())
        left << "the figure left running (now killed): " + processes.join(", ");
    // A stream still there when every process of ours has ended is one we cannot end (its
    // program left our processes' tree): silence would never come.
    const QStringList streams = playingStreams(endingGrace);
    if (!streams.isEmpty())
        left << "still playing on the sink: " + streams.join(", ");
    else
        waitForSilence();
    if (!left.isEmpty())
        throw std::runtime_error(left.join("; ").toStdString());
}

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

} // namespace bench
