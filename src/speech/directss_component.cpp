#include "directss_component.h"

#include "hosting/registry.h"

using namespace ACTIVEVOICEPROJECTLib;

namespace speech {

void registerDirectSS()
{
    hosting::registerComponentClass(CLASS_DirectSS,
                                    [] { return std::make_unique<DirectSSComponent>(); });
}

DirectSSComponent::DirectSSComponent()
{
    connect(&engine_, &SpeechEngine::textHeard, this, [this] {
        emit eventRaised(DISPID_TextDataDone, {0, 0, 0});
    });
    connect(&engine_, &SpeechEngine::failed, this,
            [this](const QString& description, int textsLost) {
                emit eventRaised(DISPID_Error, {description, textsLost});
            });
}

void DirectSSComponent::loadState(QByteArrayView savedState)
{
    savedState_ = parseSavedState(savedState);
}

hosting::Interface* DirectSSComponent::queryInterface(const QUuid& interfaceId)
{
    if (interfaceId == IID_IDirectSS)
        return static_cast<IDirectSS*>(this);
    return nullptr;
}

QVariant DirectSSComponent::getProperty(hosting::DispId id)
{
    switch (id) {
    case DISPID_Speed:
        return wordsPerMinute_;
    case DISPID_MaxSpeed:
        return rate::maximum;
    default:
        throw hosting::ComponentError(
            QStringLiteral("Propriedade desconhecida do DirectSS: %1").arg(id).toStdString());
    }
}

void DirectSSComponent::putProperty(hosting::DispId id, const QVariant& value)
{
    switch (id) {
    case DISPID_Speed: {
        bool isNumber = false;
        const qlonglong wordsPerMinute = value.toLongLong(&isNumber);
        if (!isNumber)
            throw hosting::ComponentError(
                QStringLiteral("Velocidade invalida: \"%1\"").arg(value.toString()).toStdString());
        wordsPerMinute_ = rate::clamped(wordsPerMinute);
        return;
    }
    case DISPID_MaxSpeed:
        throw hosting::ComponentError("MaxSpeed so pode ser lida");
    default:
        throw hosting::ComponentError(
            QStringLiteral("Propriedade desconhecida do DirectSS: %1").arg(id).toStdString());
    }
}

void DirectSSComponent::Speak(const QString& text)
{
    engine_.speak(text, wordsPerMinute_);
}

void DirectSSComponent::SetSpeedLevel(qint32 level)
{
    wordsPerMinute_ = wordsPerMinuteForLevel(level);
}

void DirectSSComponent::StopSpeech()
{
    engine_.stop();
}

bool DirectSSComponent::HasTextsPending()
{
    return engine_.hasTextsPending();
}

void DirectSSComponent::SpeakMessage(const QString& text)
{
    engine_.sayMessage(text, wordsPerMinute_);
}

void DirectSSComponent::StopMessage()
{
    engine_.silenceMessage();
}

} // namespace speech
