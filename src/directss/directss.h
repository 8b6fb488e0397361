#pragma once

// The DirectSS speech component's contract, as the reader and every implementation of the
// component share it: its identifiers, its IDirectSS interface and its event table. The
// reader's window hosts the component through TDirectSS (ACTIVEVOICEPROJECTLib_TLB.h).

#include "components/component.h"

#include <QString>
#include <QUuid>

#include <array>
#include <string_view>

namespace ACTIVEVOICEPROJECTLib {

inline const QUuid CLASS_DirectSS{"{EEE78591-FE22-11D0-8BEF-0060081841DE}"};
inline const QUuid IID_IDirectSS{"{EEE78590-FE22-11D0-8BEF-0060081841DE}"};
inline const QUuid DIID__DirectSSEvents{"{EEE78597-FE22-11D0-8BEF-0060081841DE}"};

// Properties of IDirectSS, by dispatch id.
constexpr components::DispId DISPID_Speed = 10;
constexpr components::DispId DISPID_MaxSpeed = 11;

struct EventEntry {
    components::DispId id;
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
constexpr components::DispId DISPID_TextDataDone = 10;
// Raised when texts already handed to Speak could not be spoken (the sound server went away,
// say), with its description and how many texts were lost; they are dropped, and no
// TextDataDone follows for them.
constexpr components::DispId DISPID_Error = 13;

// The operations the reader calls. Each throws components::ComponentError when it fails.
class IDirectSS : public components::Interface {
public:
    // Returns at once; the text is spoken afterwards and TextDataDone follows once
    // when it has been heard. Texts handed over while one is spoken wait their turn.
    virtual void Speak(const QString& text) = 0;
    // Speech that follows is spoken at the rate this level selects; any level is taken.
    virtual void SetSpeedLevel(qint32 level) = 0;
    // Silences at once and drops every text not yet spoken; no TextDataDone follows for them.
    // A message being said is silenced too.
    virtual void StopSpeech() = 0;
    // Whether a text handed to Speak is still with the component: being spoken, or waiting.
    virtual bool HasTextsPending() = 0;

    // Says a message (the text of a box the user has to answer) at once, at the current
    // speed. It is no text of the reader's: no TextDataDone follows it. A text it interrupts
    // is said again from its start once the message has been said or silenced.
    virtual void SpeakMessage(const QString& text) = 0;
    // Silences the message being said, if any; the texts it interrupted go on.
    virtual void StopMessage() = 0;
};

} // namespace ACTIVEVOICEPROJECTLib
