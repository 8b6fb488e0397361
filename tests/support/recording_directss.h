#pragma once

#include "directss/directss.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>

// A speech component that speaks nothing and writes down every call it gets, registered
// under the DirectSS class id exactly as the real one is. Tests finish texts when they like;
// what it raises is what the real component raises (tst_directsscontract holds both to it).
class RecordingDirectSS : public components::Component, public ACTIVEVOICEPROJECTLib::IDirectSS {
    Q_OBJECT

public:
    // Registers the recorder under the DirectSS class id for every window created afterwards;
    // prepare, when given, sets up each new recorder before the window uses it.
    static void registerAsDirectSS(std::function<void(RecordingDirectSS&)> prepare = {});
    // The instance the last window created.
    static RecordingDirectSS* latest();

    // Calls in order, as "Speak <text>", "SetSpeedLevel <n>", "StopSpeech", "Speed -> <n>",
    // "Speed <- <n>", "MaxSpeed -> <n>", "HasTextsPending -> true|false",
    // "SpeakMessage <text>", "StopMessage".
    QStringList calls;
    // Texts handed to Speak and not yet finished or stopped, oldest first.
    QStringList withComponent;

    // TextDataDone events the reader has been given so far.
    int textDataDoneRaised = 0;

    // Whether the recorder hands out IDirectSS; without it every operation must fail.
    bool providesIDirectSS = true;

    qint32 speed = 175;
    qint32 maxSpeed = 1350;

    // The next call of this operation ("Speak", "SetSpeedLevel", "StopSpeech", "Speed",
    // "MaxSpeed") fails with this description.
    void failNext(const QString& operation, const QString& description);

    // Finishes the oldest text with the component: TextDataDone is raised through the event
    // loop. Returns false, and raises nothing, when no text is with the component. A text
    // stopped before the event loop gets to it is not reported, as a stop drops a report
    // already on its way.
    bool finishText();
    // Loses every text with the component, as when the sound server goes away: the Error
    // event is raised through the event loop with the description and their number. Returns
    // false, and raises nothing, when no text is with the component: losing the sound then
    // costs the listener nothing.
    bool loseTexts(const QString& description);
    // Raised events so far, TextDataDone and Error alike.
    int eventsRaised = 0;

    // Component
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
    void failIfAsked(const QString& operation);
    // The number of the oldest text with the component, counting every text ever handed to
    // Speak from 0: the texts with it are always the latest handed over.
    qint64 oldestWithComponent() const { return textsTaken_ - withComponent.size(); }

    QHash<QString, QString> failures_;
    qint64 textsTaken_ = 0; // texts ever handed to Speak
};
