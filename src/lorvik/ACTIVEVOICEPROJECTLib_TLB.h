#pragma once

// Declarations of the DirectSS speech component as the reader sees it: its identifiers,
// its IDirectSS interface, its event table and TDirectSS, the control that hosts it on a window.

#include "hosting/component.h"
#include "hosting/control_host.h"

#include <QLoggingCategory>
#include <QString>
#include <QUuid>

#include <array>
#include <functional>
#include <string_view>

Q_DECLARE_LOGGING_CATEGORY(lcSpeech)

namespace ACTIVEVOICEPROJECTLib {

inline const QUuid CLASS_DirectSS{"{EEE78591-FE22-11D0-8BEF-0060081841DE}"};
inline const QUuid IID_IDirectSS{"{EEE78590-FE22-11D0-8BEF-0060081841DE}"};
inline const QUuid DIID__DirectSSEvents{"{EEE78597-FE22-11D0-8BEF-0060081841DE}"};

// Properties of IDirectSS, by dispatch id.
constexpr hosting::DispId DISPID_Speed = 10;
constexpr hosting::DispId DISPID_MaxSpeed = 11;

struct EventEntry {
    hosting::DispId id;
    std::string_view name;
};

// The component's events in declaration order.
inline constexpr std::array<EventEntry, 15> DirectSSEvents{{
    {1, "ClickIn"},
    {2, "ClickOut"},
    {3, "AudioStart"},
    {4, "AudioStop"},
    {5, "AttribChanged"},
    {6, "Visual"},
    {7, "WordPosition"},
    {8, "BookMark"},
    {9, "TextDataStarted"},
    {10, "TextDataDone"},
    {11, "ActiveVoiceStartup"},
    {12, "Debugging"},
    {13, "Error"},
    {14, "warning"},
    {15, "VisualFuture"},
}};
constexpr hosting::DispId DISPID_TextDataDone = 10;

// The operations the reader calls. Each throws hosting::ComponentError when it fails.
class IDirectSS : public hosting::Interface {
public:
    // Returns at once; the text is spoken afterwards and TextDataDone follows once
    // when it has been heard. Texts handed over while one is spoken wait their turn.
    virtual void Speak(const QString& text) = 0;
    // Speech that follows is spoken at the rate this level selects; any level is taken.
    virtual void SetSpeedLevel(qint32 level) = 0;
    // Silences at once and drops every text not yet spoken; no TextDataDone follows for them.
    virtual void StopSpeech() = 0;
};

} // namespace ACTIVEVOICEPROJECTLib

namespace ACTIVEVOICEPROJECTLib {

// The DirectSS component on a window. Calls go to the component's IDirectSS interface and
// its properties; each one the reader makes is logged to "lorvik.speech".
class TDirectSS : public hosting::ControlHost {
    Q_OBJECT

public:
    TDirectSS(QWidget* parent, const classlib::ControlDefinition& definition);

    void Speak(const QString& text);
    void SetSpeedLevel(qint32 level);
    void StopSpeech();

    qint32 Speed();
    void SetSpeed(qint32 wordsPerMinute);
    qint32 MaxSpeed();

    // The component has finished with a text handed to Speak.
    std::function<void(QObject* sender, qint32 hi, qint32 lo, qint32 flags)> OnTextDataDone;

protected:
    void invokeEvent(hosting::DispId id, const QList<QVariant>& arguments) override;

private:
    IDirectSS& directSS();
    qint32 intProperty(hosting::DispId id);
};

} // namespace ACTIVEVOICEPROJECTLib
