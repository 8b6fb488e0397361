/*
 * Adapts a speech engine to the component interface: calls and properties go in to engine_, and
 * the engine's signals come out as component events. rate_ links the two ways of setting speed,
 * the Speed property and SetSpeedLevel(), and is handed over with each text or message. A change
 * of speed therefore counts from the next call on.
 */
#include "directss_component.h"

#include "components/registry.h"
#include "messages/messages.h"

#include <algorithm>

using namespace ACTIVEVOICEPROJECTLib;

namespace speech {

void registerDirectSS(EngineFactory makeEngine)
{
    // The factory is kept in the registered function and runs once per component, so no two share
    // the engine of one call.
    components::registerComponentClass(CLASS_DirectSS, [makeEngine = std::move(makeEngine)] {
        return std::make_unique<DirectSSComponent>(makeEngine());
    });
}

// rate_ is read from engine_, which is declared before it and so is already set; the engine must
// not be null.
DirectSSComponent::DirectSSComponent(std::unique_ptr<SpeechEngine> engine)
    : engine_(std::move(engine))
    , rate_(engine_->rates().normal)
{
    connect(engine_.get(), &SpeechEngine::textHeard, this, [this] {
        emit eventRaised(DISPID_TextDataDone, {0, 0, 0});
    });
    connect(engine_.get(), &SpeechEngine::failed, this,
            [this](const QString& description, int textsLost) {
                emit eventRaised(DISPID_Error, {description, textsLost});
            });
}

void DirectSSComponent::loadState(QByteArrayView savedState)
{
    // parseSavedState() throws before the assignment, so refused bytes leave the former state as
    // it was.
    savedState_ = parseSavedState(savedState);
}

components::Interface* DirectSSComponent::queryInterface(const QUuid& interfaceId)
{
    // The cast picks the IDirectSS base, whose address may differ from the component's own.
    if (interfaceId == IID_IDirectSS)
        return static_cast<IDirectSS*>(this);
    return nullptr;
}

QVariant DirectSSComponent::getProperty(components::DispId id)
{
    switch (id) {
    case DISPID_Speed:
        return rate_;
    case DISPID_MaxSpeed:
        return engine_->rates().fastest;
    default:
        throw components::ComponentError(
            messages::shown(messages::Id::UnknownComponentProperty).arg(id).toStdString());
    }
}

void DirectSSComponent::putProperty(components::DispId id, const QVariant& value)
{
    switch (id) {
    case DISPID_Speed: {
        bool isNumber = false;
        // Read as 64 bits so that a number too large for int is clamped below, not wrapped.
        // Anything that is no number throws and leaves rate_ unchanged.
        const qlonglong rate = value.toLongLong(&isNumber);
        if (!isNumber)
            throw components::ComponentError(
                messages::shown(messages::Id::InvalidSpeed).arg(value.toString()).toStdString());
        const SpeechEngine::Rates rates = engine_->rates();
        // With rates from 80 to 450, say, 1000 is kept as 450 and -5 as 80.
        rate_ = int(std::clamp<qlonglong>(rate, rates.slowest, rates.fastest));
        return;
    }
    case DISPID_MaxSpeed:
        throw components::ComponentError("MaxSpeed so pode ser lida");
    default:
        throw components::ComponentError(
            messages::shown(messages::Id::UnknownComponentProperty).arg(id).toStdString());
    }
}

void DirectSSComponent::Speak(const QString& text)
{
    engine_->speak(text, rate_);
}

void DirectSSComponent::SetSpeedLevel(qint32 level)
{
    // Speed reads back as the rate this level gave, not as the level.
    rate_ = engine_->rateForLevel(level);
}

void DirectSSComponent::StopSpeech()
{
    engine_->stop();
}

bool DirectSSComponent::HasTextsPending()
{
    return engine_->hasTextsPending();
}

void DirectSSComponent::SpeakMessage(const QString& text)
{
    engine_->sayMessage(text, rate_);
}

void DirectSSComponent::StopMessage()
{
    engine_->silenceMessage();
}

} // namespace speech
