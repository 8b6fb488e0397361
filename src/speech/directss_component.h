#pragma once

#include "components/component.h"
#include "directss/directss.h"
#include "savedstate.h"
#include "speechengine.h"

#include <functional>
#include <memory>

namespace speech {

using EngineFactory = std::function<std::unique_ptr<SpeechEngine>()>;

// Registers DirectSSComponent as the DirectSS class, for every window created afterwards:
// each component speaks with an engine that makeEngine makes.
void registerDirectSS(EngineFactory makeEngine);

// The DirectSS speech component: IDirectSS, its Speed and MaxSpeed properties and its
// TextDataDone and Error events, over a speech engine. Speed and MaxSpeed are in the engine's
// units of rate. Lives on the GUI thread, like every component.
class DirectSSComponent final : public components::Component,
                                public ACTIVEVOICEPROJECTLib::IDirectSS {
    Q_OBJECT

public:
    explicit DirectSSComponent(std::unique_ptr<SpeechEngine> engine);

    // components::Component
    void loadState(QByteArrayView savedState) override;
    components::Interface* queryInterface(const QUuid& interfaceId) override;
    QVariant getProperty(components::DispId id) override;
    void putProperty(components::DispId id, const QVariant& value) override;

    // IDirectSS
    void Speak(const QString& text) override;
    void SetSpeedLevel(qint32 level) override;
    void StopSpeech() override;
    bool HasTextsPending() override;
    void SpeakMessage(const QString& text) override;
    void StopMessage() override;

private:
    std::unique_ptr<SpeechEngine> engine_;
    SavedState savedState_;
    int rate_ = 0; // Speed
};

} // namespace speech
