#include "soundoutput.h"

#include "components/component.h"
#include "logging.h"
#include "logging/categories.h"
#include "mainlooplock.h"
#include "messages/messages.h"

#include <pulse/rtclock.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAudio, logging::engine::audio, QtInfoMsg)

namespace engines::espeak {

namespace {

// A second of sound ahead of playback is plenty against a stall of the synthesis thread, and
// it keeps a line of hours from being synthesised into memory.
constexpr int queuedSeconds = 1;
// Samples at or below this (-66 dBFS) are silence: espeak-ng's pauses are zeros with an
// occasional tail of this size.
constexpr qint16 audibleThreshold = 16;
// The server's buffer for the stream: small, so that dropping it silences within a few
// milliseconds, and a short prebuffer, so that a short text is not held back waiting for it.
constexpr pa_usec_t targetLatency = 20 * PA_USEC_PER_MSEC;
constexpr pa_usec_t prebuffer = 5 * PA_USEC_PER_MSEC;
constexpr pa_usec_t minimumRequest = 5 * PA_USEC_PER_MSEC;
// How soon to look again when the server has not yet said how far playback has got.
constexpr pa_usec_t timingRetry = 2 * PA_USEC_PER_MSEC;

// The operations started here are not waited for: their handles are let go at once.
void dropReference(pa_operation* operation)
{
    if (operation)
        pa_operation_unref(operation);
}

} // namespace

SoundOutput::SoundOutput(int sampleRate)
    : sampleRate_(sampleRate)
    , queue_(qsizetype(sampleRate) * queuedSeconds, audibleThreshold)
{
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_)
        throw components::ComponentError(messages::shown(messages::Id::SoundOutputNotCreated)
                                             .arg(messages::shown(messages::Id::OutOfMemory))
                                             .toStdString());
    pa_threaded_mainloop_set_name(mainloop_, "lorvik-sound");
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
        pa_threaded_mainloop_free(mainloop_);
        throw components::ComponentError(messages::shown(messages::Id::SoundOutputNotCreated)
                                             .arg(QStringLiteral("thread"))
                                             .toStdString());
    }
}

SoundOutput::~SoundOutput()
{
    {
        MainloopLock lock(mainloop_);
        closeContext();
    }
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
}

void SoundOutput::connect()
{
    MainloopLock lock(mainloop_);
    if (context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
        const bool streamGood = stream_ && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
        if (pa_context_get_state(context_) == PA_CONTEXT_READY && !streamGood)
            openStream();
        return;
    }
    openContext();
}

void SoundOutput::beginText(TextId id)
{
    queue_.beginText(id);
}

bool SoundOutput::append(TextId id, std::span<const qint16> samples)
{
    if (!queue_.append(id, samples))
        return false;
    MainloopLock lock(mainloop_);
    feedStream();
    return true;
}

void SoundOutput::endText(TextId id)
{
    queue_.endText(id);
    MainloopLock lock(mainloop_);
    feedStream();
}

void SoundOutput::dropBefore(TextId firstKept)
{
    MainloopLock lock(mainloop_);
    queue_.dropBefore(firstKept);
    std::erase_if(reachedEnds_, [firstKept](const ReachedEnd& end) { return end.id < firstKept; });
    // Dropping the server's buffer instead of letting it drain is what silences at once.
    if (streamReady())
        dropReference(pa_stream_flush(stream_, nullptr, nullptr));
    armTimer();
    qCDebug(lcAudio) << "dropped texts before" << firstKept;
}

void SoundOutput::openContext()
{
    closeContext();
    contextWasReady_ = false;
    failureReported_ = false;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "Lorvik");
    if (!context_) {
        reportFailure(messages::shown(messages::Id::SoundServerUnavailable), PA_ERR_INTERNAL);
        return;
    }
    pa_context_set_state_callback(context_, &SoundOutput::onContextState, this);
    timer_ = pa_context_rttime_new(context_, PA_USEC_INVALID, &SoundOutput::onTimer, this);
    qCDebug(lcAudio) << "connecting to the sound server";
    // Without autospawn: a missing server is reported, not quietly started behind the user.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        reportFailure(messages::shown(messages::Id::SoundServerUnavailable),
                      pa_context_errno(context_));
}

void SoundOutput::closeContext()
{
    closeStream();
    reachedEnds_.clear();
    if (timer_) {
        pa_threaded_mainloop_get_api(mainloop_)->time_free(timer_);
        timer_ = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
}

void SoundOutput::openStream()
{
    closeStream();
    failureReported_ = false;
    const pa_sample_spec format{PA_SAMPLE_S16NE, uint32_t(sampleRate_), 1};
    stream_ = pa_stream_new(context_, "Lorvik", &format, nullptr);
    if (!stream_) {
        reportFailure(messages::shown(messages::Id::SoundOutputFailed), pa_context_errno(context_));
        return;
    }
    pa_stream_set_state_callback(stream_, &SoundOutput::onStreamState, this);
    pa_stream_set_write_callback(stream_, &SoundOutput::onStreamWritable, this);
    pa_stream_set_underflow_callback(stream_, &SoundOutput::onStreamUnderflow, this);

    pa_buffer_attr buffer{};
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = uint32_t(pa_usec_to_bytes(targetLatency, &format));
    buffer.prebuf = uint32_t(pa_usec_to_bytes(prebuffer, &format));
    buffer.minreq = uint32_t(pa_usec_to_bytes(minimumRequest, &format));
    buffer.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                         PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream_, nullptr, &buffer, flags, nullptr, nullptr) < 0)
        reportFailure(messages::shown(messages::Id::SoundOutputFailed), pa_context_errno(context_));
}

void SoundOutput::closeStream()
{
    if (!stream_)
        return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
        pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

bool SoundOutput::streamReady() const
{
    return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

void SoundOutput::feedStream()
{
    if (!streamReady())
        return;
    const size_t writable = pa_stream_writable_size(stream_);
    if (writable == size_t(-1))
        return;
    scratch_.resize(writable / sizeof(qint16));
    const qsizetype count = queue_.take(scratch_);
    if (count > 0 && pa_stream_write(stream_, scratch_.data(), size_t(count) * sizeof(qint16),
                                     nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        reportFailure(messages::shown(messages::Id::SoundOutputFailed), pa_context_errno(context_));
        return;
    }
    // The queue ran out before the server's room did: nothing more is coming for now, so
    // what the server holds back waiting for a full prebuffer (a short text, the end of one)
    // is played at once.
    if (count > 0 && count < qsizetype(scratch_.size()))
        dropReference(pa_stream_trigger(stream_, nullptr, nullptr));
    while (const auto end = queue_.takeReachedEnd())
        reachedEnds_.push_back({end->id, end->position});
    timeReachedEnds();
    reportHeardEnds();
    armTimer();
}

// A text's end is heard `latency` after now, less the sound written after it: the stream's
// latency is how long until the last sample written so far is played.
void SoundOutput::timeReachedEnds()
{
    if (!streamReady() ||
        std::all_of(reachedEnds_.begin(), reachedEnds_.end(),
                    [](const ReachedEnd& end) { return end.deadline != PA_USEC_INVALID; }))
        return;
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &latency, &negative) < 0)
        return; // not known yet (just connected or flushed): the timer looks again
    const pa_usec_t now = pa_rtclock_now();
    const qint64 untilLastWritten = negative ? -qint64(latency) : qint64(latency);
    const qint64 written = queue_.takenCount();
    for (ReachedEnd& end : reachedEnds_) {
        if (end.deadline != PA_USEC_INVALID)
            continue;
        const qint64 afterEnd = (written - end.position) * qint64(PA_USEC_PER_SEC) / sampleRate_;
        end.deadline = now + pa_usec_t(std::max<qint64>(0, untilLastWritten - afterEnd));
    }
}

void SoundOutput::reportHeardEnds()
{
    const pa_usec_t now = pa_rtclock_now();
    while (!reachedEnds_.empty() && reachedEnds_.front().deadline != PA_USEC_INVALID &&
           reachedEnds_.front().deadline <= now) {
        const TextId id = reachedEnds_.front().id;
        reachedEnds_.pop_front();
        qCDebug(lcAudio) << "text" << id << "heard";
        emit textHeard(id);
    }
}

void SoundOutput::armTimer()
{
    if (!timer_)
        return;
    pa_usec_t when = PA_USEC_INVALID;
    if (!reachedEnds_.empty()) {
        const pa_usec_t deadline = reachedEnds_.front().deadline;
        when = deadline != PA_USEC_INVALID ? deadline : pa_rtclock_now() + timingRetry;
    }
    pa_context_rttime_restart(context_, timer_, when);
}

void SoundOutput::reportFailure(const QString& what, int error)
{
    if (failureReported_)
        return;
    failureReported_ = true;
    const QString description =
        QStringLiteral("%1 (%2)").arg(what, QString::fromUtf8(pa_strerror(error)));
    qCDebug(lcAudio) << description;
    emit failed(description);
}

void SoundOutput::onContextState(pa_context* context, void* self)
{
    auto* output = static_cast<SoundOutput*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        qCDebug(lcAudio) << "connected to the sound server";
        output->contextWasReady_ = true;
        output->openStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        output->reportFailure(output->contextWasReady_
                                  ? messages::shown(messages::Id::SoundServerLost)
                                  : messages::shown(messages::Id::SoundServerUnavailable),
                              pa_context_errno(context));
        break;
    default:
        break;
    }
}

void SoundOutput::onStreamState(pa_stream* stream, void* self)
{
    auto* output = static_cast<SoundOutput*>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        qCDebug(lcAudio) << "stream ready";
        output->feedStream();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        // When the whole connection went, the context reports it.
        if (PA_CONTEXT_IS_GOOD(pa_context_get_state(output->context_)))
            output->reportFailure(messages::shown(messages::Id::SoundOutputFailed),
                                  pa_context_errno(output->context_));
        break;
    default:
        break;
    }
}

void SoundOutput::onStreamWritable(pa_stream* /*stream*/, size_t /*bytes*/, void* self)
{
    static_cast<SoundOutput*>(self)->feedStream();
}

void SoundOutput::onStreamUnderflow(pa_stream* /*stream*/, void* /*self*/)
{
    qCDebug(lcAudio) << "stream ran dry";
}

void SoundOutput::onTimer(pa_mainloop_api* /*api*/, pa_time_event* /*event*/,
                          const struct timeval* /*tv*/, void* self)
{
    auto* output = static_cast<SoundOutput*>(self);
    output->timeReachedEnds();
    output->reportHeardEnds();
    output->armTimer();
}

} // namespace engines::espeak
