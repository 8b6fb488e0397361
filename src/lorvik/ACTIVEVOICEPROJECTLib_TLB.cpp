/*
 * Forwards the reader's calls to the speech component and turns the component's numbered events
 * into the reader's callbacks. Methods go through directSS(), properties through getProperty and
 * putProperty. Calls and property writes are logged before they are made, so one that throws has
 * still left its line; reads are logged afterwards, with the value that came back. Events arrive
 * in invokeEvent, which checks the id before it unpacks the arguments.
 */
#include "ACTIVEVOICEPROJECTLib_TLB.h"

#include "logging/categories.h"

#include <algorithm>

// Debug messages, which all the lines below are, stay off until a logging rule enables them: the
// default level starts at info.
Q_LOGGING_CATEGORY(lcSpeech, logging::speech, QtInfoMsg)

namespace ACTIVEVOICEPROJECTLib {

namespace {

bool isDeclaredEvent(components::DispId id)
{
    return std::any_of(DirectSSEvents.begin(), DirectSSEvents.end(),
                       [id](const EventEntry& entry) { return entry.id == id; });
}

} // namespace

TDirectSS::TDirectSS(QWidget* parent, const classlib::ControlDefinition& definition)
    : hosting::ControlHost(parent, CLASS_DirectSS, definition)
{
}

void TDirectSS::Speak(const QString& text)
{
    qCDebug(lcSpeech).noquote() << QStringLiteral("Speak \"%1\"").arg(text);
    directSS().Speak(text);
}

void TDirectSS::SetSpeedLevel(qint32 level)
{
    qCDebug(lcSpeech, "SetSpeedLevel %d", level);
    directSS().SetSpeedLevel(level);
}

void TDirectSS::StopSpeech()
{
    qCDebug(lcSpeech, "StopSpeech");
    directSS().StopSpeech();
}

bool TDirectSS::HasTextsPending()
{
    const bool pending = directSS().HasTextsPending();
    qCDebug(lcSpeech, "HasTextsPending -> %s", pending ? "true" : "false");
    return pending;
}

void TDirectSS::sayMessage(const QString& text)
{
    qCDebug(lcSpeech).noquote() << QStringLiteral("SpeakMessage \"%1\"").arg(text);
    directSS().SpeakMessage(text);
}

void TDirectSS::silenceMessage()
{
    qCDebug(lcSpeech, "StopMessage");
    directSS().StopMessage();
}

qint32 TDirectSS::Speed()
{
    const qint32 speed = intProperty(DISPID_Speed);
    qCDebug(lcSpeech, "Speed -> %d", speed);
    return speed;
}

void TDirectSS::SetSpeed(qint32 wordsPerMinute)
{
    qCDebug(lcSpeech, "Speed <- %d", wordsPerMinute);
    putProperty(DISPID_Speed, wordsPerMinute);
}

qint32 TDirectSS::MaxSpeed()
{
    const qint32 maxSpeed = intProperty(DISPID_MaxSpeed);
    qCDebug(lcSpeech, "MaxSpeed -> %d", maxSpeed);
    return maxSpeed;
}

void TDirectSS::invokeEvent(components::DispId id, const QList<QVariant>& arguments)
{
    // An undeclared id throws, while a declared one without a case below is ignored.
    if (!isDeclaredEvent(id))
        throw components::ComponentError("DirectSS raised an event it does not declare: " +
                                         std::to_string(id));
    switch (id) {
    case DISPID_TextDataDone:
        qCDebug(lcSpeech, "TextDataDone");
        // An argument missing from the list reads as an invalid QVariant, whose toInt() gives 0.
        if (OnTextDataDone)
            OnTextDataDone(this, arguments.value(0).toInt(), arguments.value(1).toInt(),
                           arguments.value(2).toInt());
        return;
    case DISPID_Error: {
        const QString description = arguments.value(0).toString();
        const qint32 textsLost = arguments.value(1).toInt();
        qCDebug(lcSpeech).noquote()
            << QStringLiteral("Error \"%1\", %2 texts lost").arg(description).arg(textsLost);
        // Without a handler only the description travels on; textsLost appears in the log line
        // alone.
        if (!OnError)
            throw components::ComponentError(description.toStdString());
        OnError(this, description, textsLost);
        return;
    }
    default:
        return; // the reader has no handler for the component's other events
    }
}

IDirectSS& TDirectSS::directSS()
{
    return requireInterface<IDirectSS>(IID_IDirectSS);
}

qint32 TDirectSS::intProperty(components::DispId id)
{
    bool isNumber = false;
    // toInt() gives 0 for a real zero and for a value it cannot convert; isNumber tells them
    // apart, so a speed of 0 is returned and an empty variant throws.
    const qint32 value = getProperty(id).toInt(&isNumber);
    if (!isNumber)
        throw components::ComponentError("Type mismatch");
    return value;
}

} // namespace ACTIVEVOICEPROJECTLib
