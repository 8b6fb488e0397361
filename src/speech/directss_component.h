#pragma once

#include "hosting/component.h"
#include "lorvik/ACTIVEVOICEPROJECTLib_TLB.h"
#include "speech/ratemapping.h"
#include "speech/savedstate.h"
#include "speech/speechengine.h"

namespace speech {

// Registers DirectSSComponent as the DirectSS class, for every window created afterwards.
void registerDirectSS();

// The DirectSS speech component: IDirectSS, its Speed and MaxSpeed properties and its
// TextDataDone and Error events, spoken by espeak-ng through PulseAudio. Speed and MaxSpeed are in
// words per minute. Lives on the GUI thread, like every component.
class DirectSSComponent final : public hosting::Component, public ACTIVEVOICEPROJECTLib::IDirectSS {
    Q_OBJECT

public:
    DirectSSComponent();

    // hosting::Component
    void loadState(QByteArrayView savedState) override;
    hosting::Interface* queryInterface(const QUuid& interfaceId) override;
    QVariant getProperty(hosting::DispId id) override;
    void putProperty(hosting::DispId id, const QVariant& value) override;

    // IDirectSS
    void Speak(const QString& text) override;
    void SetSpeedLevel(qint32 level) override;
    void StopSpeech() override;
    bool HasTextsPending() override;
    void SpeakMessage(const QString& text) override;
    void StopMessage() override;

private:
    SpeechEngine engine_;
    SavedState savedState_;
    int wordsPerMinute_ = rate::normal;
};

} // namespace speech
