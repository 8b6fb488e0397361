#include "speechengine.h"

#include "earlystart.h"
#include "espeaksynthesizer.h"
#include "hosting/component.h"
#include "logging.h"
#include "soundoutput.h"
#include "synthesisworker.h"
#include "voicechoice.h"

#include <QLocale>

Q_LOGGING_CATEGORY(lcDirectSS, "lorvik.directss", QtInfoMsg)

namespace speech {

namespace {

// How often a message waiting for the sound server tries again.
constexpr int messageRetryMilliseconds = 1000;

} // namespace

SpeechEngine::SpeechEngine(QObject* parent)
    : QObject(parent)
{
    messageRetry_.setSingleShot(true);
    messageRetry_.setInterval(messageRetryMilliseconds);
    connect(&messageRetry_, &QTimer::timeout, this, &SpeechEngine::tryMessageAgain);
    try {
        start();
    } catch (const std::exception& error) {
        // The window must still open; the reason reaches the user at the first text.
        unavailableReason_ = QString::fromStdString(error.what());
        qCDebug(lcDirectSS).noquote() << unavailableReason_;
        worker_.reset();
        output_.reset();
        synthesizer_.reset();
    }
}

void SpeechEngine::start()
{
    // espeak-ng is started and the voice chosen before the worker moves to its thread: the
    // library is not thread-safe, and from then on only the synthesis thread touches it. The
    // program may have begun both already, and the connection to the sound server too.
    EarlySpeech early = takeEarlySpeech();
    synthesizer_ = early.synthesizer ? std::move(early.synthesizer)
                                     : std::make_unique<EspeakSynthesizer>(voiceCandidates(
                                           configuredVoice(), QLocale::system().uiLanguages()));
    lineRefusal_ = lineVoiceRefusal(configuredVoice(), synthesizer_->voice());

    // The output's news comes from PulseAudio's thread; it is posted to this object so that
    // it is handled here, on the GUI thread, in order.
    SoundOutput::Listener listener{
        [this](TextId id) {
            QMetaObject::invokeMethod(
                this, [this, id] { onTextHeard(id); }, Qt::QueuedConnection);
        },
        [this](const QString& description) {
            QMetaObject::invokeMethod(
                this, [this, description] { onFailure(description); }, Qt::QueuedConnection);
        },
    };
    if (early.output) {
        output_ = std::move(early.output);
        output_->setListener(std::move(listener));
    } else {
        output_ = std::make_unique<SoundOutput>(synthesizer_->sampleRate(), std::move(listener));
    }

    worker_ = std::make_unique<SynthesisWorker>(*synthesizer_, *output_);
    worker_->moveToThread(&synthesisThread_);
    connect(worker_.get(), &SynthesisWorker::failed, this, &SpeechEngine::onFailure);
    synthesisThread_.setObjectName(QStringLiteral("lorvik-synthesis"));
    synthesisThread_.start();
    // Connecting now spares the first text the wait.
    QMetaObject::invokeMethod(worker_.get(), &SynthesisWorker::connectSound, Qt::QueuedConnection);
}

SpeechEngine::~SpeechEngine()
{
    if (output_)
        output_->dropBefore(nextId_); // wakes a synthesis waiting for room, which then gives up
    synthesisThread_.quit();
    synthesisThread_.wait();
    worker_.reset();
    output_.reset(); // ends PulseAudio's thread before this object goes
}

void SpeechEngine::speak(const QString& text, int wordsPerMinute)
{
    if (!worker_)
        throw hosting::ComponentError(unavailableReason_.toStdString());
    if (!lineRefusal_.isEmpty())
        throw hosting::ComponentError(lineRefusal_.toStdString());
    pending_.push_back({queue(text, wordsPerMinute), text, wordsPerMinute});
}

TextId SpeechEngine::queue(const QString& text, int wordsPerMinute)
{
    const TextId id = nextId_++;
    qCDebug(lcDirectSS) << "speak text" << id;
    QMetaObject::invokeMethod(
        worker_.get(),
        [worker = worker_.get(), id, text, wordsPerMinute] {
            worker->speak(id, text, wordsPerMinute);
        },
        Qt::QueuedConnection);
    return id;
}

void SpeechEngine::stop()
{
    if (!output_)
        return;
    silence();
    pending_.clear();
    message_.reset();
    messageRetry_.stop();
}

void SpeechEngine::silence()
{
    qCDebug(lcDirectSS) << "stop before text" << nextId_;
    output_->dropBefore(nextId_);
}

void SpeechEngine::sayMessage(const QString& text, int wordsPerMinute)
{
    if (!worker_)
        throw hosting::ComponentError(unavailableReason_.toStdString());
    silence();
    message_ = Text{queue(text, wordsPerMinute), text, wordsPerMinute};
    queuePendingAgain();
}

void SpeechEngine::silenceMessage()
{
    messageRetry_.stop();
    if (!message_)
        return;
    message_.reset();
    silence();
    queuePendingAgain();
}

// The texts a message cut, from their start, behind it.
void SpeechEngine::queuePendingAgain()
{
    for (Text& text : pending_)
        text.id = queue(text.text, text.wordsPerMinute);
}

void SpeechEngine::tryMessageAgain()
{
    if (message_)
        message_->id = queue(message_->text, message_->wordsPerMinute);
}

void SpeechEngine::onTextHeard(TextId id)
{
    // A text stopped after its end was posted is not reported.
    if (output_->isDropped(id)) {
        qCDebug(lcDirectSS) << "text" << id << "was stopped";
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

void SpeechEngine::onFailure(const QString& description)
{
    // A failure while nothing is being said costs the user nothing: the next text connects
    // again. One that cost texts is told, and the texts after them are dropped too, so that
    // reading does not go on past a line the user never heard.
    const int textsLost = int(pending_.size());
    if (textsLost == 0 && !message_) {
        qCDebug(lcDirectSS).noquote() << "while idle:" << description;
        return;
    }
    silence();
    pending_.clear();
    if (message_) {
        qCDebug(lcDirectSS).noquote() << "message not said, trying again:" << description;
        messageRetry_.start();
    }
    if (textsLost > 0)
        emit failed(description, textsLost);
}

} // namespace speech
