/*
 * Stands in for the speech component: it logs calls, holds the texts it is given and raises their
 * events when a test says so. Speak appends to withComponent, StopSpeech empties it, and
 * finishText and loseTexts queue a step that takes texts out and raises the event. Because that
 * step runs later from the event loop, it looks again at what is still held. A failure planned
 * with failNext is thrown before the call leaves any trace.
 */
#include "recording_directss.h"

#include "components/registry.h"
#include "speech/savedstate.h"

#include <QMetaObject>

namespace {

// A QPointer, so latest() gives null once the recorder is destroyed rather than a dangling
// pointer.
QPointer<RecordingDirectSS> latestRecorder;

} // namespace

void RecordingDirectSS::registerAsDirectSS(std::function<void(RecordingDirectSS&)> prepare)
{
    // The factory keeps its own copy of prepare and runs it on each recorder it makes, before
    // latest() can return that recorder.
    components::registerComponentClass(ACTIVEVOICEPROJECTLib::CLASS_DirectSS, [prepare] {
        auto recorder = std::make_unique<RecordingDirectSS>();
        if (prepare)
            prepare(*recorder);
        latestRecorder = recorder.get();
        return recorder;
    });
}

RecordingDirectSS* RecordingDirectSS::latest()
{
    return latestRecorder;
}

void RecordingDirectSS::failNext(const QString& operation, const QString& description)
{
    // A second failure planned for the same operation replaces the first; they do not add up.
    failures_.insert(operation, description);
}

bool RecordingDirectSS::finishText()
{
    if (withComponent.isEmpty())
        return false;
    QMetaObject::invokeMethod(
        this,
        [this, finished = oldestWithComponent()] {
            // With three texts taken and two held, the oldest is number 1. After a stop and a new
            // Speak, four are taken and one is held, so the oldest is 3 and the queued report for
            // 1 is dropped. Two finishText calls before the loop runs name the same text and raise
            // one event.
            if (withComponent.isEmpty() || oldestWithComponent() != finished)
                return; // stopped meanwhile
            // Removed before the event, so a handler that calls HasTextsPending or Speak no longer
            // finds the finished text.
            withComponent.removeFirst();
            emit eventRaised(ACTIVEVOICEPROJECTLib::DISPID_TextDataDone, {0, 0, 0});
            ++textDataDoneRaised;
            ++eventsRaised;
        },
        Qt::QueuedConnection);
    return true;
}

bool RecordingDirectSS::loseTexts(const QString& description)
{
    if (withComponent.isEmpty())
        return false;
    QMetaObject::invokeMethod(
        this,
        [this, description] {
            // Counted when the event is raised, not when loseTexts was called, so texts spoken or
            // stopped in between are reflected.
            const auto lost = qint32(withComponent.size());
            if (lost == 0)
                return; // stopped meanwhile
            withComponent.clear();
            emit eventRaised(ACTIVEVOICEPROJECTLib::DISPID_Error, {description, lost});
            ++eventsRaised;
        },
        Qt::QueuedConnection);
    return true;
}

void RecordingDirectSS::loadState(QByteArrayView savedState)
{
    // The result is dropped: speed and maxSpeed stay as the test set them.
    speech::parseSavedState(savedState);
}

components::Interface* RecordingDirectSS::queryInterface(const QUuid& interfaceId)
{
    if (providesIDirectSS && interfaceId == ACTIVEVOICEPROJECTLib::IID_IDirectSS)
        return static_cast<ACTIVEVOICEPROJECTLib::IDirectSS*>(this);
    return nullptr;
}

QVariant RecordingDirectSS::getProperty(components::DispId id)
{
    switch (id) {
    case ACTIVEVOICEPROJECTLib::DISPID_Speed:
        failIfAsked("Speed");
        calls << QStringLiteral("Speed -> %1").arg(speed);
        return speed;
    case ACTIVEVOICEPROJECTLib::DISPID_MaxSpeed:
        failIfAsked("MaxSpeed");
        calls << QStringLiteral("MaxSpeed -> %1").arg(maxSpeed);
        return maxSpeed;
    default:
        throw components::ComponentError("Member not found");
    }
}

void RecordingDirectSS::putProperty(components::DispId id, const QVariant& value)
{
    if (id != ACTIVEVOICEPROJECTLib::DISPID_Speed)
        throw components::ComponentError("Member not found");
    // Reading and writing the speed share this name, so whichever comes first uses up the planned
    // failure. A failed write leaves speed unchanged.
    failIfAsked("Speed");
    speed = value.toInt();
    calls << QStringLiteral("Speed <- %1").arg(speed);
}

void RecordingDirectSS::Speak(const QString& text)
{
    failIfAsked("Speak");
    calls << QStringLiteral("Speak ") + text;
    withComponent << text;
    ++textsTaken_;
}

void RecordingDirectSS::SetSpeedLevel(qint32 level)
{
    failIfAsked("SetSpeedLevel");
    calls << QStringLiteral("SetSpeedLevel %1").arg(level);
}

void RecordingDirectSS::StopSpeech()
{
    failIfAsked("StopSpeech");
    calls << QStringLiteral("StopSpeech");
    // textsTaken_ is left alone, so the numbers of stopped texts are not used again.
    withComponent.clear();
}

bool RecordingDirectSS::HasTextsPending()
{
    failIfAsked("HasTextsPending");
    const bool pending = !withComponent.isEmpty();
    calls << QStringLiteral("HasTextsPending -> %1").arg(pending ? "true" : "false");
    return pending;
}

void RecordingDirectSS::SpeakMessage(const QString& text)
{
    failIfAsked("SpeakMessage");
    calls << QStringLiteral("SpeakMessage ") + text;
}

void RecordingDirectSS::StopMessage()
{
    failIfAsked("StopMessage");
    calls << QStringLiteral("StopMessage");
}

void RecordingDirectSS::failIfAsked(const QString& operation)
{
    // take removes the entry, so a planned failure strikes once. An operation with no entry gives
    // a null string; an empty but non-null description still fails.
    const QString description = failures_.take(operation);
    if (!description.isNull())
        throw components::ComponentError(description.toStdString());
}
