#pragma once

#include "samplequeue.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>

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
    // Silences at once and drops every text handed over so far, and the message: none of them
    // is reported.
    void stop();
    // Whether a text handed to speak() has been neither heard nor dropped.
    bool hasTextsPending() const { return !pending_.empty(); }

    // Says a message at once, before the texts: the text being spoken is cut and said again
    // from its start after the message, which is never reported. A message that cannot be
    // said for want of a sound server is tried again every second until it is silenced.
    // Throws hosting::ComponentError when there is no voice at all.
    void sayMessage(const QString& text, int wordsPerMinute);
    // Silences the message, if it is still being said; the texts go on from where it cut them.
    void silenceMessage();

signals:
    // The oldest text still with the engine has been heard; its closing pause may still play.
    void textHeard();
    // Texts could not be spoken (the sound server went away, say) and were dropped, every
    // one of them: textsLost, at least one, were handed to speak().
    void failed(const QString& description, int textsLost);

private:
    struct Text {
        TextId id = 0;
        QString text;
        int wordsPerMinute = 0;
    };

    void start();
    TextId queue(const QString& text, int wordsPerMinute);
    void silence();
    void queuePendingAgain();
    void tryMessageAgain();
    void onTextHeard(TextId id);
    void onFailure(const QString& description);

    QString unavailableReason_; // no voice at all
    QString lineRefusal_;       // a voice for messages, but not the one asked for lines
    std::unique_ptr<EspeakSynthesizer> synthesizer_;
    std::unique_ptr<SoundOutput> output_;
    QThread synthesisThread_;
    std::unique_ptr<SynthesisWorker> worker_;
    TextId nextId_ = 1;
    std::deque<Text> pending_;    // handed to speak(), not yet heard, oldest first
    std::optional<Text> message_; // being said, or waiting for a sound server
    QTimer messageRetry_;
};

} // namespace speech
