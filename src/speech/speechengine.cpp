#include "speechengine.h"

#include "earlystart.h"
#include "espeaksynthesizer.h"
#include "hosting/component.h"
#include "logging.h"
#include "soundoutput.h"
#include "synthesisworker.h"
#include "voicechoice.h"

#include <QLocale>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDirectSS, "lorvik.directss", QtInfoMsg)

namespace speech {

SpeechEngine::SpeechEngine(QObject* parent)
    : QObject(parent)
{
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
    synthesizer_ = early.synthesizer
                       ? std::move(early.synthesizer)
                       : std::make_unique<EspeakSynthesizer>(voiceCandidates(
                             qEnvironmentVariable("LORVIK_VOICE"), QLocale::system().uiLanguages()));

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
    const TextId id = nextId_++;
    qCDebug(lcDirectSS) << "speak text" << id;
    QMetaObject::invokeMethod(
        worker_.get(),
        [worker = worker_.get(), id, text, wordsPerMinute] {
            worker->speak(id, text, wordsPerMinute);
        },
        Qt::QueuedConnection);
}

void SpeechEngine::stop()
{
    if (!output_)
        return;
    qCDebug(lcDirectSS) << "stop before text" << nextId_;
    output_->dropBefore(nextId_);
}

void SpeechEngine::onTextHeard(TextId id)
{
    // A text stopped after its end was posted is not reported.
    if (output_->isDropped(id)) {
        qCDebug(lcDirectSS) << "text" << id << "was stopped";
        return;
    }
    lastHeardId_ = id;
    emit textHeard();
}

bool SpeechEngine::hasTextsInFlight() const
{
    const TextId lastGiven = nextId_ - 1;
    return lastGiven >= std::max(lastHeardId_ + 1, output_->firstKept());
}

void SpeechEngine::onFailure(const QString& description)
{
    // A failure while nothing is being spoken costs the user nothing: the next text connects
    // again. One that cost a text is told, and the texts after it are dropped too, so that
    // reading does not go on past a line the user never heard.
    if (!hasTextsInFlight()) {
        qCDebug(lcDirectSS).noquote() << "while idle:" << description;
        return;
    }
    output_->dropBefore(nextId_);
    emit failed(description);
}

} // namespace speech
