/*
 * Records a PulseAudio source on a mainloop thread and turns the samples into timed blocks that
 * tests query from their own thread. Samples arrive in onReadable, are cut into blocks by
 * addSamples, and get their times in readAvailable once inStepWithClock accepts the stream's
 * timing. They then enter blocks_, which both threads share under mutex_ and the SinkMonitor
 * queries read through withBlocks. The Recorder constructor waits for the first timed block or a
 * failure, so a monitor that exists has at least one block.
 */
#include "sinkmonitor.h"

#include "engines/espeak/mainlooplock.h"

#include <QTest>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

namespace {

using Clock = SinkMonitor::Clock;
using engines::espeak::MainloopLock;

constexpr uint32_t sampleRate = 44100;
// Integer division gives 220 samples, which samplesToDuration makes 4988 microseconds.
constexpr int64_t blockSamples = sampleRate / 200; // about 5 ms
// A small fragment: the server hands over what it records every few milliseconds.
constexpr pa_usec_t fragmentLength = 5 * PA_USEC_PER_MSEC;
// The constructor's message spells this out as ten seconds, so the two change together.
constexpr auto startTimeout = std::chrono::seconds(10);
// Reads whose timing must agree with the steady clock before blocks are kept.
constexpr int readsInStepToStart = 10;
constexpr auto inStepTolerance = std::chrono::milliseconds(3);
// What a monitor read with a low latency is heard within; more means that the sink still
// plays far ahead, as a null sink does for up to two seconds after running without a
// low-latency client.
constexpr auto settledLatency = std::chrono::milliseconds(100);

// Multiplies before dividing to keep the fraction: 220 samples are 220000000 / 44100 = 4988
// microseconds, while 22 whole microseconds a sample would give 4840.
Clock::duration samplesToDuration(int64_t samples)
{
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::microseconds(samples * int64_t(PA_USEC_PER_SEC) / int64_t(sampleRate)));
}

// firstSound and lastSound mean something only while sound is true: a silent block from
// readAvailable carries -1 in both, so queries check sound first.
struct Block {
    Clock::time_point start;
    bool sound = false;
    // Where in the block its first and last samples of sound are, counted in samples.
    int firstSound = 0;
    int lastSound = 0;
};

// What the recording thread knows of a block before its time is known.
struct UnstampedBlock {
    int64_t start = 0; // position in the recording
    int firstSound = -1;
    int lastSound = -1;
};

} // namespace

class SinkMonitor::Recorder {
public:
    Recorder(const char* source, const char* server);
    ~Recorder();

    // Runs the query with mutex_ held, so blocks_ cannot grow under it. The query must not call a
    // method that comes back here: one thread cannot lock a std::mutex twice.
    template <class Query> auto withBlocks(Query query) const
    {
        std::lock_guard lock(mutex_);
        return query(blocks_);
    }

private:
    void shutDown();
    void fail(const std::string& what, int error);
    void openStream();
    void readAvailable(pa_stream* stream);
    bool inStepWithClock(Clock::time_point endPlayed, int64_t samplesRead);
    void addSamples(const int16_t* samples, int64_t count); // samples null: a hole, silence

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onReadable(pa_stream* stream, size_t bytes, void* self);

    std::string source_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;

    // Sound thread only.
    int64_t recordedSamples_ = 0;
    UnstampedBlock block_; // the block being recorded
    std::vector<UnstampedBlock> unstampedBlocks_;
    pa_usec_t lastLatency_ = 0;
    bool lastLatencyNegative_ = false;
    std::optional<Clock::time_point> previousEndPlayed_;
    int readsInStep_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable started_;
    std::vector<Block> blocks_;
    std::string failure_;
};

SinkMonitor::Recorder::Recorder(const char* source, const char* server)
    : source_(source)
{
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_)
        throw std::runtime_error("sink monitor: out of memory");
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
        pa_threaded_mainloop_free(mainloop_);
        throw std::runtime_error("sink monitor: the recording thread could not start");
    }
    {
        // The thread is already running, so the context is set up under the mainloop's lock. The
        // scope ends before the wait below, or the callbacks that end that wait could not run.
        MainloopLock lock(mainloop_);
        context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "Lorvik sink monitor");
        pa_context_set_state_callback(context_, &Recorder::onContextState, this);
        if (pa_context_connect(context_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            fail("cannot connect to the sound server", pa_context_errno(context_));
    }
    std::unique_lock lock(mutex_);
    const bool settled = started_.wait_for(
        lock, startTimeout, [this] { return !blocks_.empty() || !failure_.empty(); });
    // A failure wins over blocks that have also arrived. The text is copied because failure_ may
    // be read only under mutex_.
    const std::string failure = settled ? failure_ : "no usable recording within ten seconds";
    // Released before shutDown, which locks the mainloop: a callback could be holding that lock
    // while it waits for mutex_, and neither thread would move on.
    lock.unlock();
    if (!failure.empty()) {
        // A constructor that throws gets no destructor call, so the thread and the connection are
        // ended here.
        shutDown();
        throw std::runtime_error("sink monitor: " + failure);
    }
}

SinkMonitor::Recorder::~Recorder()
{
    shutDown();
}

void SinkMonitor::Recorder::shutDown()
{
    if (!mainloop_)
        return;
    {
        MainloopLock lock(mainloop_);
        if (stream_) {
            // The callbacks go first, since disconnecting changes the state and would otherwise
            // report an ordinary shutdown as a failure. The stream goes before the context it
            // belongs to.
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    // Outside the locked scope: stopping waits for the thread to finish, and the thread needs the
    // lock to get there.
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
    mainloop_ = nullptr;
}

void SinkMonitor::Recorder::fail(const std::string& what, int error)
{
    {
        std::lock_guard lock(mutex_);
        if (failure_.empty())
            failure_ = what + " (" + pa_strerror(error) + ")";
    }
    started_.notify_all();
}

void SinkMonitor::Recorder::openStream()
{
    const pa_sample_spec format{PA_SAMPLE_S16NE, sampleRate, 1};
    stream_ = pa_stream_new(context_, "Lorvik sink monitor", &format, nullptr);
    if (!stream_) {
        fail("cannot record", pa_context_errno(context_));
        return;
    }
    pa_stream_set_state_callback(stream_, &Recorder::onStreamState, this);
    pa_stream_set_read_callback(stream_, &Recorder::onReadable, this);
    pa_buffer_attr buffer{};
    buffer.maxlength = uint32_t(-1);
    // 5 ms comes to 220 whole samples of 2 bytes, so 440 bytes. With PA_STREAM_ADJUST_LATENCY the
    // server also tunes the source's latency towards this size.
    buffer.fragsize = uint32_t(pa_usec_to_bytes(fragmentLength, &format));
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                         PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(stream_, source_.c_str(), &buffer, flags) < 0)
        fail("cannot record " + source_, pa_context_errno(context_));
}

void SinkMonitor::Recorder::readAvailable(pa_stream* stream)
{
    const Clock::time_point now = Clock::now();
    const int64_t recordedBefore = recordedSamples_;
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        // A hole has null data but a byte count, so it is counted and dropped like samples; a
        // count of 0 means there is nothing to read, and nothing may be dropped.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            break;
        addSamples(static_cast<const int16_t*>(data), int64_t(bytes / sizeof(int16_t)));
        pa_stream_drop(stream);
    }
    // The monitor's latency tells how long ago the last sample read was played (negative:
    // how long until it is), so a block's time is when it played, not when it arrived.
    pa_usec_t latency = 0;
    int negative = 0;
    // While the stream has no timing yet the call fails, and the last known latency stays in use.
    if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
        lastLatency_ = latency;
        lastLatencyNegative_ = negative;
    }
    const auto latencyDuration =
        std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(lastLatency_));
    const Clock::time_point endPlayed =
        lastLatencyNegative_ ? now + latencyDuration : now - latencyDuration;
    // Blocks with unreliable times are thrown away, but recordedSamples_ and the unfinished block_
    // carry on, so later positions stay continuous.
    if (!inStepWithClock(endPlayed, recordedSamples_ - recordedBefore)) {
        unstampedBlocks_.clear();
        return;
    }

    std::vector<Block> stamped;
    // Counts back from the end of the read, unfinished block included: with recordedSamples_ at
    // 1000 and a block starting at 660, 340 samples put its start 7709 microseconds before
    // endPlayed.
    for (const UnstampedBlock& block : unstampedBlocks_)
        stamped.push_back({endPlayed - samplesToDuration(recordedSamples_ - block.start),
                           block.firstSound >= 0, block.firstSound, block.lastSound});
    unstampedBlocks_.clear();
    if (stamped.empty())
        return;
    {
        std::lock_guard lock(mutex_);
        blocks_.insert(blocks_.end(), stamped.begin(), stamped.end());
    }
    started_.notify_all();
}

// For a second or two after connecting, while the sink still plays far ahead as it did
// without a low-latency client, the server's timing for the monitor is off by hundreds of
// milliseconds and may stand still or jump. Blocks are kept from the moment the monitor's
// latency is small and the played time of what is read advances with the steady clock.
bool SinkMonitor::Recorder::inStepWithClock(Clock::time_point endPlayed, int64_t samplesRead)
{
    // From then on the timing is accepted for good, with no further checks.
    if (readsInStep_ >= readsInStepToStart)
        return true;
    // The first read has no predecessor and cannot pass, so at least eleven reads are needed.
    // After a read of 220 samples endPlayed should have moved by 4.988 ms: a move of 2 ms still
    // passes, one of 8 ms sets the count back to 0.
    const bool inStep =
        previousEndPlayed_ && std::chrono::microseconds(lastLatency_) < settledLatency &&
        std::chrono::abs(endPlayed - (*previousEndPlayed_ + samplesToDuration(samplesRead))) <
            inStepTolerance;
    readsInStep_ = inStep ? readsInStep_ + 1 : 0;
    previousEndPlayed_ = endPlayed;
    return readsInStep_ >= readsInStepToStart;
}

void SinkMonitor::Recorder::addSamples(const int16_t* samples, int64_t count)
{
    for (int64_t index = 0; index < count; ++index) {
        if (samples && std::abs(int(samples[index])) > SinkMonitor::soundThreshold) {
            const int offset = int(recordedSamples_ - block_.start);
            if (block_.firstSound < 0)
                block_.firstSound = offset;
            block_.lastSound = offset;
        }
        // Counted after the sample is examined, so offsets in a block run from 0 to 219. A block
        // may span several reads.
        if (++recordedSamples_ - block_.start == blockSamples) {
            unstampedBlocks_.push_back(block_);
            block_ = {recordedSamples_};
        }
    }
}

void SinkMonitor::Recorder::onContextState(pa_context* context, void* self)
{
    auto* recorder = static_cast<Recorder*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        recorder->openStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        recorder->fail("lost the sound server", pa_context_errno(context));
        break;
    default:
        break;
    }
}

void SinkMonitor::Recorder::onStreamState(pa_stream* stream, void* self)
{
    auto* recorder = static_cast<Recorder*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        recorder->fail("recording of " + recorder->source_ + " stopped",
                       pa_context_errno(pa_stream_get_context(stream)));
}

void SinkMonitor::Recorder::onReadable(pa_stream* stream, size_t /*bytes*/, void* self)
{
    static_cast<Recorder*>(self)->readAvailable(stream);
}

SinkMonitor::SinkMonitor(const char* source, const char* server)
    : recorder_(std::make_unique<Recorder>(source, server))
{
}

SinkMonitor::~SinkMonitor() = default;

Clock::duration SinkMonitor::blockLength() const
{
    return samplesToDuration(blockSamples);
}

Clock::time_point SinkMonitor::recordedUntil() const
{
    return recorder_->withBlocks([this](const std::vector<Block>& blocks) {
        // With no blocks, the clock's zero makes any later time count as not yet recorded.
        return blocks.empty() ? Clock::time_point{} : blocks.back().start + blockLength();
    });
}

bool SinkMonitor::soundBetween(Clock::time_point from, Clock::time_point to) const
{
    return recorder_->withBlocks([&](const std::vector<Block>& blocks) {
        return std::any_of(blocks.begin(), blocks.end(), [&](const Block& block) {
            // Touching ends do not overlap: a block from 100 to 104.988 ms matches when from is
            // 104, but not when to is 100.
            return block.sound && block.start < to && block.start + blockLength() > from;
        });
    });
}

std::optional<Clock::time_point> SinkMonitor::firstSoundAfter(Clock::time_point t) const
{
    return recorder_->withBlocks(
        [&](const std::vector<Block>& blocks) -> std::optional<Clock::time_point> {
            const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const Block& block) {
                // A block already under way at t is passed over, even if it sounds after t;
                // soundStartFrom covers that case.
                return block.sound && block.start >= t;
            });
            if (found == blocks.end())
                return std::nullopt;
            return found->start;
        });
}

std::optional<Clock::time_point> SinkMonitor::soundStartFrom(Clock::time_point t) const
{
    return recorder_->withBlocks(
        [&](const std::vector<Block>& blocks) -> std::optional<Clock::time_point> {
            const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const Block& block) {
                // For a block starting at 100 ms with sound from sample 44 to 132, sound spans
                // 100.997 to 102.993 ms. A t of 102 gives 102 itself, a t of 99 gives 100.997, and
                // a t of 103 moves on to a later block.
                return block.sound && block.start + samplesToDuration(block.lastSound) >= t;
            });
            if (found == blocks.end())
                return std::nullopt;
            return std::max(found->start + samplesToDuration(found->firstSound), t);
        });
}

std::optional<Clock::time_point> SinkMonitor::soundEndBefore(Clock::time_point t) const
{
    return recorder_->withBlocks(
        [&](const std::vector<Block>& blocks) -> std::optional<Clock::time_point> {
            for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
                // Walks back from the newest block, skipping those whose sound begins at t or
                // later. The end includes the last sample itself: sound up to sample 132 in a
                // block starting at 100 ms ends after 133 samples, at 103.015 ms, or at t if that
                // is earlier.
                if (!block->sound || block->start + samplesToDuration(block->firstSound) >= t)
                    continue;
                const Clock::time_point end =
                    block->start + samplesToDuration(block->lastSound + 1);
                return std::min(end, t);
            }
            return std::nullopt;
        });
}

std::optional<Clock::time_point> SinkMonitor::lastSound() const
{
    return recorder_->withBlocks(
        [this](const std::vector<Block>& blocks) -> std::optional<Clock::time_point> {
            const auto found = std::find_if(blocks.rbegin(), blocks.rend(),
                                            [](const Block& block) { return block.sound; });
            if (found == blocks.rend())
                return std::nullopt;
            // The end of the whole block, up to 5 ms after its last loud sample; soundEndBefore
            // gives the finer time.
            return found->start + blockLength();
        });
}

bool SinkMonitor::waitRecordedUntil(Clock::time_point t, Clock::duration timeout) const
{
    return QTest::qWaitFor(
        [&] { return recordedUntil() >= t; },
        int(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count()));
}

bool SinkMonitor::waitSoundFor(Clock::time_point since, Clock::duration length,
                               Clock::duration timeout) const
{
    return QTest::qWaitFor(
        [&] {
            // Each call takes and releases mutex_ on its own. Only the first block must hold
            // sound; the time after it is measured by what has been recorded, pauses included.
            const auto first = firstSoundAfter(since);
            return first && recordedUntil() >= *first + length;
        },
        int(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count()));
}

QString startListening(std::unique_ptr<SinkMonitor>& monitor)
{
    try {
        // Assigned only once construction has succeeded, so a failure leaves monitor as it was.
        monitor = std::make_unique<SinkMonitor>();
        return {};
    } catch (const std::exception& error) {
        return QStringLiteral("no sound server to listen to (%1); start one with "
                              "tools/test-sound-server")
            .arg(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace testsupport
