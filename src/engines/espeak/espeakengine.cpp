#include "espeakengine.h"

#include "components/component.h"
#include "logging.h"
#include "logging/categories.h"
#include "ratemapping.h"
#include "synthesisworker.h"
#include "voicechoice.h"

Q_LOGGING_CATEGORY(lcTexts, logging::engine::texts, QtInfoMsg)

namespace engines::espeak {

namespace {

// How often a message waiting for the sound server tries again.
constexpr int messageRetryMilliseconds = 1000;

} // namespace

EspeakEngine::EspeakEngine(EngineParts parts)
    : EspeakEngine(std::shared_ptr<PartsStart>())
{
    setUp(std::move(parts));
}

EspeakEngine::EspeakEngine(std::shared_ptr<PartsStart> start)
    : start_(std::move(start))
{
    messageRetry_.setSingleShot(true);
    messageRetry_.setInterval(messageRetryMilliseconds);
    connect(&messageRetry_, &QTimer::timeout, this, &EspeakEngine::tryMessageAgain);
}

// The parts started early are taken at the first text or message: only then does the engine
// wait for what is not ready yet.
void EspeakEngine::takeStartedParts()
{
    if (const std::shared_ptr<PartsStart> start = std::exchange(start_, nullptr))
        setUp(start->take());
}

void EspeakEngine::setUp(EngineParts parts)
{
    unavailableReason_ = std::move(parts.failure);
    synthesizer_ = std::move(parts.synthesizer);
    output_ = std::move(parts.output);
    if (!synthesizer_ || !output_) {
        // The window must still open; the reason reaches the user at the first text.
        qCDebug(lcTexts).noquote() << "no voice:" << unavailableReason_;
        return;
    }
    lineRefusal_ = lineVoiceRefusal(configuredVoice(), synthesizer_->voice());

    // The output's news comes from PulseAudio's thread, queued to this object so that it is
    // handled here, on the GUI thread, in order.
    connect(output_.get(), &SoundOutput::textHeard, this, &EspeakEngine::onTextHeard,
            Qt::QueuedConnection);
    connect(output_.get(), &SoundOutput::failed, this, &EspeakEngine::onFailure,
            Qt::QueuedConnection);

    // espeak-ng was started and the voice chosen before the worker moves to its thread: the
    // library is not thread-safe, and from then on only the synthesis thread touches it.
    worker_ = std::make_unique<SynthesisWorker>(*synthesizer_, *output_);
    worker_->moveToThread(&synthesisThread_);
    connect(worker_.get(), &SynthesisWorker::failed, this, &EspeakEngine::onFailure);
    synthesisThread_.setObjectName(QStringLiteral("lorvik-synthesis"));
    synthesisThread_.start();
    // Connecting now spares the first text the wait.
    QMetaObject::invokeMethod(worker_.get(), &SynthesisWorker::connectSound, Qt::QueuedConnection);
}

EspeakEngine::Rates EspeakEngine::rates() const
{
    return {rate::minimum, rate::normal, rate::maximum};
}

int EspeakEngine::rateForLevel(qint32 level) const
{
    return wordsPerMinuteForLevel(level);
}

EspeakEngine::~EspeakEngine()
{
    if (output_)
        output_->dropBefore(nextId_); // wakes a synthesis waiting for room, which then gives up
    synthesisThread_.quit();
    synthesisThread_.wait();
    worker_.reset();
    output_.reset(); // ends PulseAudio's thread before this object goes
}

void EspeakEngine::speak(const QString& text, int wordsPerMinute)
{
    takeStartedParts();
    if (!worker_)
        throw components::ComponentError(unavailableReason_.toStdString());
    if (!lineRefusal_.isEmpty())
        throw components::ComponentError(lineRefusal_.toStdString());
    pending_.push_back({queue(text, wordsPerMinute), text, wordsPerMinute});
}

TextId EspeakEngine::queue(const QString& text, int wordsPerMinute)
{
    const TextId id = nextId_++;
    qCDebug(lcTexts) << "speak text" << id;
    QMetaObject::invokeMethod(
        worker_.get(),
        [worker = worker_.get(), id, text, wordsPerMinute] {
            worker->speak(id, text, wordsPerMinute);
        },
        Qt::QueuedConnection);
    return id;
}

void EspeakEngine::stop()
{
    if (!output_)
        return;
    silence();
    pending_.clear();
    message_.reset();
    messageRetry_.stop();
}

void EspeakEngine::silence()
{
    qCDebug(lcTexts) << "stop before text" << nextId_;
    output_->dropBefore(nextId_);
}

void EspeakEngine::sayMessage(const QString& text, int wordsPerMinute)
{
    takeStartedParts();
    if (!worker_)
        throw components::ComponentError(unavailableReason_.toStdString());
    silence();
    message_ = Text{queue(text, wordsPerMinute), text, wordsPerMinute};
    queuePendingAgain();
}

void EspeakEngine::silenceMessage()
{
    messageRetry_.stop();
    if (!message_)
        return;
    message_.reset();
    silence();
    queuePendingAgain();
}

// The texts a message cut, from their start, behind it.
void EspeakEngine::queuePendingAgain()
{
    for (Text& text : pending_)
        text.id = queue(text.text, text.wordsPerMinute);
}

void EspeakEngine::tryMessageAgain()
{
    if (message_)
        message_->id = queue(message_->text, message_->wordsPerMinute);
}

void EspeakEngine::onTextHeard(TextId id)
{
    // A text stopped after its end was posted is not reported.
    if (output_->isDropped(id)) {
        qCDebug(lcTexts) << "text" << id << "was stopped";
        return;
    }
    if (message_ && message_->id == id) {
        message_.reset();
        return;
    }
    // Texts are heard in the order they were queued, after any message queued before them.
    Q_ASSERT(!pending_.empty() && pending_.front().id == id);
    pending_.pop_front();
    emit textHeard();
}

void EspeakEngine::onFailure(const QString& description)
{
    // A failure while nothing is being said costs the user nothing: the next text connects
    // again. One that cost texts is told, and the texts after them are dropped too, so that
    // reading does not go on past a line the user never heard.
    const int textsLost = int(pending_.size());
    if (textsLost == 0 && !message_) {
        qCDebug(lcTexts).noquote() << "while idle:" << description;
        return;
    }
    silence();
    pending_.clear();
    if (message_) {
        qCDebug(lcTexts).noquote() << "message not said, trying again:" << description;
        messageRetry_.start();
    }
    if (textsLost > 0)
        emit failed(description, textsLost);
}

} // namespace engines::espeak
