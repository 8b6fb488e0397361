#pragma once

#include "samplequeue.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

namespace speech {

class EspeakSynthesizer;
class SoundOutput;
class SynthesisWorker;

// Speaks texts in the order they are handed over and tells when each has been heard, on the
// GUI thread. Synthesis runs on a thread of its own and sound on PulseAudio's; nothing here
// waits for either. Lives on the GUI thread and is only called there.
class SpeechEngine : public QObject {
    Q_OBJECT

public:
    // Starts espeak-ng with the voice LORVIK_VOICE names, or else one for the user's language,
    // or Brazilian Portuguese, and starts connecting to the sound server. When espeak-ng or
    // the voice cannot be had the engine is still made, and every speak() says why.
    explicit SpeechEngine(QObject* parent = nullptr);
    ~SpeechEngine() override;

    // Queues the text at that rate and returns at once; textHeard() follows once when its
    // sound has been played. Throws hosting::ComponentError when there is no voice to speak with.
    void speak(const QString& text, int wordsPerMinute);
    // Silences at once and drops every text handed over so far: none of them is reported.
    void stop();

signals:
    // The oldest text still with the engine has been heard; its closing pause may still play.
    void textHeard();
    // A text could not be spoken (the sound server went away, say) and was dropped with
    // every text after it.
    void failed(const QString& description);

private:
    void start();
    void onTextHeard(TextId id);
    void onFailure(const QString& description);
    bool hasTextsInFlight() const;

    QString unavailableReason_;
    std::unique_ptr<EspeakSynthesizer> synthesizer_;
    std::unique_ptr<SoundOutput> output_;
    QThread synthesisThread_;
    std::unique_ptr<SynthesisWorker> worker_;
    TextId nextId_ = 1;
    TextId lastHeardId_ = 0;
};

} // namespace speech
