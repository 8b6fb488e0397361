#pragma once

#include "engineparts.h"
#include "samplequeue.h"
#include "speech/speechengine.h"

#include <QString>
#include <QThread>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>

namespace engines::espeak {

class SynthesisWorker;

// Speaks through espeak-ng and a sound stream of its own on PulseAudio: the fastest to fall
// silent, since a stop drops the sound queued for the stream. Synthesis runs on a thread of
// its own and sound on PulseAudio's; nothing here waits for either. Rates are in words per
// minute.
class EspeakEngine final : public speech::SpeechEngine {
    Q_OBJECT

public:
    // Speaks with the parts given. Without a synthesizer the engine still comes into being,
    // and every text and message is refused with the reason.
    explicit EspeakEngine(EngineParts parts);
    // The same with the parts being started, taken at the first text or message: the engine
    // is made at once, whatever is still starting.
    explicit EspeakEngine(std::shared_ptr<PartsStart> start);
    ~EspeakEngine() override;

    Rates rates() const override;
    int rateForLevel(qint32 level) const override;

    void speak(const QString& text, int rate) override;
    void stop() override;
    bool hasTextsPending() const override { return !pending_.empty(); }
    void sayMessage(const QString& text, int rate) override;
    void silenceMessage() override;

private:
    struct Text {
        TextId id = 0;
        QString text;
        int wordsPerMinute = 0;
    };

    void takeStartedParts();
    void setUp(EngineParts parts);
    TextId queue(const QString& text, int wordsPerMinute);
    void silence();
    void queuePendingAgain();
    void tryMessageAgain();
    void onTextHeard(TextId id);
    void onFailure(const QString& description);

    std::shared_ptr<PartsStart> start_; // the parts still to take, until the first text
    QString unavailableReason_;         // no voice at all
    QString lineRefusal_;               // a voice for messages, but not the one asked for lines
    std::unique_ptr<EspeakSynthesizer> synthesizer_;
    std::unique_ptr<SoundOutput> output_;
    QThread synthesisThread_;
    std::unique_ptr<SynthesisWorker> worker_;
    TextId nextId_ = 1;
    std::deque<Text> pending_;    // handed to speak(), not yet heard, oldest first
    std::optional<Text> message_; // being said, or waiting for a sound server
    QTimer messageRetry_;
};

} // namespace engines::espeak
