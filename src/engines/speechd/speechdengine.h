#pragma once

#include "connectionstart.h"
#include "serviceclient.h"
#include "servicesettings.h"
#include "speech/speechengine.h"

#include <QString>
#include <QThread>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>

namespace engines::speechd {

// Speaks through the desktop's speech service, speech-dispatcher, in the synthesiser and
// voice the listener set up there, which a screen reader shares. Rates are the service's own,
// -100 to 100.
//
// What Lorvik says goes at the service's priority "text": a screen reader's messages come
// first, and cut Lorvik's line; Lorvik never cuts them. The service keeps only the newest
// "text", so the service is handed one text at a time: the others wait here. A line that
// something else cut (a cancel Lorvik did not ask for) is handed over again at once; at
// priority "text" it waits until the screen reader's messages have been said, and is then
// said from its start.
class SpeechdEngine final : public speech::SpeechEngine {
    Q_OBJECT

public:
    // Starts connecting to the service at once, off the GUI thread.
    explicit SpeechdEngine(ServiceSettings settings = ServiceSettings::fromEnvironment());
    // The same with the connection started already, taken as the first text needs it.
    explicit SpeechdEngine(std::shared_ptr<ConnectionStart> start);
    ~SpeechdEngine() override;

    Rates rates() const override;
    int rateForLevel(qint32 level) const override;

    void speak(const QString& text, int rate) override;
    void stop() override;
    bool hasTextsPending() const override { return !pending_.empty(); }
    void sayMessage(const QString& text, int rate) override;
    void silenceMessage() override;

private:
    explicit SpeechdEngine(std::unique_ptr<ServiceClient> client);

    struct Text {
        QString text;
        int rate = 0;
    };

    void sayNext();
    void withdraw();
    void onEnded(UtteranceId id);
    void onCancelled(UtteranceId id);
    void onFailure(UtteranceId newestLost, const QString& description);

    QThread clientThread_;
    std::unique_ptr<ServiceClient> client_;
    std::deque<Text> pending_;    // handed to speak(), not yet heard, oldest first
    std::optional<Text> message_; // being said, or waiting for the service
    UtteranceId nextId_ = 1;
    UtteranceId saying_ = 0; // with the service now; 0 when nothing is
    bool sayingMessage_ = false;
    QTimer messageRetry_;
};

} // namespace engines::speechd
