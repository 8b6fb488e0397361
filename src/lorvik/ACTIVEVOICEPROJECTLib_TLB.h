#pragma once

// The DirectSS speech component as the reader sees it: its contract, and TDirectSS, the
// control that hosts it on a window.

#include "classlib/messagevoice.h"
#include "directss/directss.h"
#include "hosting/control_host.h"

#include <QLoggingCategory>
#include <QString>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcSpeech)

namespace ACTIVEVOICEPROJECTLib {

// The DirectSS component on a window. Calls go to the component's IDirectSS interface and
// its properties; each one the reader makes is logged to logging::speech. It also reads the
// application's message boxes aloud, with the same voice.
class TDirectSS : public hosting::ControlHost, public classlib::MessageVoice {
    Q_OBJECT

public:
    TDirectSS(QWidget* parent, const classlib::ControlDefinition& definition);

    void Speak(const QString& text);
    void SetSpeedLevel(qint32 level);
    void StopSpeech();
    bool HasTextsPending();

    qint32 Speed();
    void SetSpeed(qint32 wordsPerMinute);
    qint32 MaxSpeed();

    // The component has finished with a text handed to Speak.
    std::function<void(QObject* sender, qint32 hi, qint32 lo, qint32 flags)> OnTextDataDone;
    // The component lost texts it had been given. Without a handler the description goes to
    // the default error handler.
    std::function<void(QObject* sender, const QString& description, qint32 textsLost)> OnError;

    // classlib::MessageVoice: the application's boxes, read aloud.
    void sayMessage(const QString& text) override;
    void silenceMessage() override;

protected:
    void invokeEvent(components::DispId id, const QList<QVariant>& arguments) override;

private:
    IDirectSS& directSS();
    qint32 intProperty(components::DispId id);
};

} // namespace ACTIVEVOICEPROJECTLib
