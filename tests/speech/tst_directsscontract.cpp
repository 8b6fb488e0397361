// What every DirectSS component promises the reader, held against each of them: the recording
// stand-in that the reader's own tests speak to, and the real component on each engine
// (espeak-ng, and speech-dispatcher with a service of the test's own), listened to on the
// sound server's null sink. Each is made through the registry by class id
// and driven through its contract alone (components::Component, and IDirectSS from
// queryInterface); a small adapter for each row lets its texts be heard.

#include "espeakengine.h"
#include "recording_directss.h"
#include "sinkmonitor.h"
#include "speechservice.h"

#include "components/registry.h"
#include "directss/directss.h"
#include "engines/speechd/speechdengine.h"
#include "speech/directss_component.h"

#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace ACTIVEVOICEPROJECTLib;
using namespace std::chrono_literals;
using Clock = testsupport::SinkMonitor::Clock;

namespace {

const QString shortLine = QStringLiteral("Bom dia leitor.");
const QString line = QStringLiteral("O rato roeu a roupa do rei de Roma.");
const QString longLine = QStringLiteral(
    "Era uma vez, numa terra muito distante, um menino que lia livros em voz alta para os avos.");
const QString message = QStringLiteral("Arquivo invalido.");

// A DirectSS component as the window makes it, with the events it raised, in order.
class Subject {
public:
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;
    virtual ~Subject() = default;

    components::Component& component() { return *component_; }
    IDirectSS& speech() { return *speech_; }
    const QList<components::DispId>& raised() const { return raised_; }
    int textsReported() const { return int(raised_.count(DISPID_TextDataDone)); }

    // True once the component is saying what it was handed last.
    virtual bool speaking() = 0;
    // Lets the oldest text be heard; true once its TextDataDone has come.
    virtual bool hearOldest() = 0;
    // Lets the oldest text be heard without running the event loop: its TextDataDone is on
    // its way, not yet delivered, as while a slow handler keeps the loop busy.
    virtual bool hearOldestUnreported() = 0;
    // Gives the component the time to raise whatever is still to come; false when it does
    // not fall quiet.
    virtual bool settle() = 0;
    // Whether nothing was heard from shortly after `since` on; called after settle().
    virtual bool silentSince(Clock::time_point since) = 0;

protected:
    Subject() = default;

    // Creates the component registered under the DirectSS class id.
    void create()
    {
        component_ = components::createComponent(CLASS_DirectSS);
        speech_ = dynamic_cast<IDirectSS*>(component_->queryInterface(IID_IDirectSS));
        if (!speech_)
            throw std::runtime_error("the DirectSS component hands out no IDirectSS");
        QObject::connect(component_.get(), &components::Component::eventRaised,
                         [this](components::DispId id, const QList<QVariant>& arguments) {
                             raised_ << id;
                             if (id == DISPID_TextDataDone)
                                 QCOMPARE(arguments, QList<QVariant>({0, 0, 0}));
                         });
    }

private:
    QList<components::DispId> raised_; // outlives the component, which may raise as it goes
    std::unique_ptr<components::Component> component_;
    IDirectSS* speech_ = nullptr;
};

// The stand-in: its texts are heard when the test finishes them, and it is silent when no text
// is with it.
class Recording final : public Subject {
public:
    Recording()
    {
        RecordingDirectSS::registerAsDirectSS();
        create();
        recorder_ = RecordingDirectSS::latest();
    }

    bool speaking() override { return true; }
    bool hearOldest() override
    {
        const int before = textsReported();
        return recorder_->finishText() &&
               QTest::qWaitFor([&] { return textsReported() > before; }, 1000);
    }
    bool hearOldestUnreported() override { return recorder_->finishText(); }
    bool settle() override
    {
        QCoreApplication::processEvents();
        return true;
    }
    bool silentSince(Clock::time_point /*since*/) override
    {
        return recorder_->withComponent.isEmpty();
    }

private:
    RecordingDirectSS* recorder_ = nullptr;
};

// Listens from before the first component speaks to the end of the test program.
std::unique_ptr<testsupport::SinkMonitor> sinkMonitor;

// The real component on an engine that plays on the sound server's default sink: its texts
// are heard in their own time, and the sink's monitor tells what was heard.
class Spoken final : public Subject {
public:
    // How long the engine's silences take; see espeakTiming.
    struct Timing {
        Clock::duration textEnded;         // a silence this long only the end of a text has
        Clock::duration nothingMoreToCome; // after this much, nothing is still to come
        Clock::duration stopHeardWithin;   // a stop is heard within this
    };

    Spoken(speech::EngineFactory makeEngine, Timing timing)
        : timing_(timing)
    {
        speech::registerDirectSS(std::move(makeEngine));
        create();
    }

    bool speaking() override { return sinkMonitor->waitSoundFor(Clock::now(), 300ms); }

    bool hearOldest() override
    {
        const int before = textsReported();
        return QTest::qWaitFor([&] { return textsReported() > before; }, 15000);
    }

    bool hearOldestUnreported() override
    {
        // Heard to its end, without a look at the event loop.
        const auto from = Clock::now();
        const auto deadline = from + 10s;
        const auto heard = [&] {
            const auto last = sinkMonitor->lastSound();
            return last && *last > from && sinkMonitor->recordedUntil() > *last + timing_.textEnded;
        };
        while (!heard() && Clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        return heard();
    }

    bool settle() override
    {
        // A text not stopped would go on after a pause within it; one that sounds to its end is
        // reported before this much silence has passed.
        const auto from = Clock::now();
        const bool quiet = QTest::qWaitFor(
            [&] {
                const auto quietFrom = std::max(from, sinkMonitor->lastSound().value_or(from));
                return sinkMonitor->recordedUntil() >= quietFrom + timing_.nothingMoreToCome;
            },
            15000);
        QCoreApplication::processEvents();
        return quiet;
    }

    bool silentSince(Clock::time_point since) override
    {
        return !sinkMonitor->soundBetween(since + timing_.stopHeardWithin,
                                          sinkMonitor->recordedUntil());
    }

private:
    const Timing timing_;
};

// At the default rate espeak-ng pauses about 160 ms at a comma and ends a text with about 301 ms
// of silence (measured with libespeak-ng 1.51 and the pt-br voice, counting the samples above
// the monitor's threshold): 230 ms of silence only the end of a text has, and after 600 ms
// nothing is still to come. A stop is heard at once (tst_directsssound measures how soon).
constexpr Spoken::Timing espeakTiming{230ms, 600ms, 100ms};
// The speech service says its texts with the same espeak-ng, but it takes its time to fall
// silent: 140 ms from spd_cancel to silence was its median on this machine (bench/speechd), up
// to twice that on a loaded one.
constexpr Spoken::Timing speechServiceTiming{230ms, 1000ms, 400ms};

// A speech-dispatcher of the test's own, playing on the tests' sound server, started at the
// first use.
std::unique_ptr<SpeechService> speechService;

speech::EngineFactory speechServiceEngine()
{
    if (!speechService) {
        speechService = std::make_unique<SpeechService>();
        if (!speechService->start())
            throw std::runtime_error("the test's speech-dispatcher did not start");
    }
    return [] {
        return std::make_unique<engines::speechd::SpeechdEngine>(
            engines::speechd::ServiceSettings{speechService->address(), false, {}});
    };
}

using MakeSubject = std::function<std::unique_ptr<Subject>()>;

QList<components::DispId> textDataDone(int count)
{
    return QList<components::DispId>(count, DISPID_TextDataDone);
}

} // namespace

Q_DECLARE_METATYPE(MakeSubject)

class TestDirectSSContract : public QObject {
    Q_OBJECT

private slots:
    // One row for each component, made by its adapter; a row for another engine is a Spoken
    // over that engine's factory.
    void initTestCase_data()
    {
        QTest::addColumn<MakeSubject>("make");
        QTest::newRow("recording") << MakeSubject([] { return std::make_unique<Recording>(); });
        QTest::newRow("espeak-ng") << MakeSubject(
            [] { return std::make_unique<Spoken>([] { return espeakEngine(); }, espeakTiming); });
        QTest::newRow("speech-dispatcher") << MakeSubject(
            [] { return std::make_unique<Spoken>(speechServiceEngine(), speechServiceTiming); });
    }

    void initTestCase()
    {
        if (sinkMonitor)
            return;
        const QString failure = testsupport::startListening(sinkMonitor);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase()
    {
        sinkMonitor.reset();
        speechService.reset();
    }

    void handsOutIDirectSSOnly()
    {
        const auto subject = makeSubject();
        components::Component& component = subject->component();
        QCOMPARE(component.queryInterface(IID_IDirectSS), &subject->speech());
        QCOMPARE(component.queryInterface(DIID__DirectSSEvents), nullptr);
        QCOMPARE(component.queryInterface(CLASS_DirectSS), nullptr);
        QCOMPARE(component.queryInterface(QUuid()), nullptr);
    }

    // The reader hands over blank lines unchanged.
    void oneTextDataDonePerSpeak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("words") << line;
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("    ");
        QTest::newRow("tabs") << QStringLiteral("\t\t");
    }

    void oneTextDataDonePerSpeak()
    {
        QFETCH(QString, text);
        const auto subject = makeSubject();
        IDirectSS& speech = subject->speech();
        QVERIFY(!speech.HasTextsPending());
        speech.Speak(text);
        QVERIFY(speech.HasTextsPending());
        QVERIFY(subject->hearOldest());
        QVERIFY(!speech.HasTextsPending());
        QVERIFY(subject->settle());
        QCOMPARE(subject->raised(), textDataDone(1));
    }

    void textsQueuedAreReportedOnceEachInOrder()
    {
        const auto subject = makeSubject();
        IDirectSS& speech = subject->speech();
        speech.Speak(shortLine);
        speech.Speak(line);
        QVERIFY(subject->hearOldest());
        QCOMPARE(subject->raised(), textDataDone(1));
        QVERIFY(speech.HasTextsPending()); // the second text is still to come
        QVERIFY(subject->hearOldest());
        QVERIFY(!speech.HasTextsPending());
        QVERIFY(subject->settle());
        QCOMPARE(subject->raised(), textDataDone(2));
    }

    void stopSpeechSilencesAndReportsNothing_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("withMessage");
        QTest::newRow("one text") << QStringList{longLine} << false;
        QTest::newRow("two texts") << QStringList{longLine, line} << false;
        QTest::newRow("a message over a text") << QStringList{longLine} << true;
    }

    void stopSpeechSilencesAndReportsNothing()
    {
        QFETCH(QStringList, texts);
        QFETCH(bool, withMessage);
        const auto subject = makeSubject();
        IDirectSS& speech = subject->speech();
        for (const QString& text : texts)
            speech.Speak(text);
        if (withMessage)
            speech.SpeakMessage(message);
        QVERIFY(subject->speaking());

        const auto stopped = Clock::now();
        speech.StopSpeech();
        QVERIFY(!speech.HasTextsPending());
        QVERIFY(subject->settle());
        QVERIFY(subject->silentSince(stopped));
        QCOMPARE(subject->raised(), textDataDone(0));
    }

    // The reader may stop, and hand over the next line, while the report of the line before
    // waits in the event queue behind a slow handler.
    void stopDropsAReportAlreadyOnItsWay()
    {
        const auto subject = makeSubject();
        IDirectSS& speech = subject->speech();
        speech.Speak(shortLine);
        QVERIFY(subject->hearOldestUnreported());
        speech.StopSpeech();
        speech.Speak(line);
        QCoreApplication::processEvents(); // delivers the report on its way, if it is raised
        QCOMPARE(subject->raised(), textDataDone(0));
        QVERIFY(speech.HasTextsPending());

        QVERIFY(subject->hearOldest());
        QVERIFY(!speech.HasTextsPending());
        QVERIFY(subject->settle());
        QCOMPARE(subject->raised(), textDataDone(1));
    }

    void stopWhenIdleChangesNothing()
    {
        const auto subject = makeSubject();
        IDirectSS& speech = subject->speech();
        speech.StopSpeech();
        speech.StopSpeech();
        QVERIFY(subject->settle());
        QVERIFY(!speech.HasTextsPending());
        QCOMPARE(subject->raised(), textDataDone(0));

        speech.Speak(shortLine);
        QVERIFY(subject->hearOldest());
        const auto stopped = Clock::now();
        speech.StopSpeech(); // after the text was heard
        QVERIFY(subject->settle());
        QVERIFY(subject->silentSince(stopped));
        QCOMPARE(subject->raised(), textDataDone(1));

        speech.Speak(shortLine);
        QVERIFY(subject->hearOldest());
        QCOMPARE(subject->raised(), textDataDone(2));
    }

    void stopThenSpeakSpeaksOnlyTheNewText()
    {
        const auto subject = makeSubject();
        IDirectSS& speech = subject->speech();
        speech.Speak(longLine);
        QVERIFY(subject->speaking());
        speech.StopSpeech();
        speech.Speak(shortLine);
        QVERIFY(speech.HasTextsPending());
        QVERIFY(subject->hearOldest());
        QVERIFY(!speech.HasTextsPending());
        QVERIFY(subject->settle()); // the long line, had it gone on, would be reported here
        QCOMPARE(subject->raised(), textDataDone(1));
    }

    // A message is no text of the reader's.
    void messageRaisesNothing()
    {
        const auto subject = makeSubject();
        IDirectSS& speech = subject->speech();
        speech.SpeakMessage(message);
        QVERIFY(!speech.HasTextsPending());
        QVERIFY(subject->speaking());
        QVERIFY(subject->settle());
        speech.StopMessage(); // after it was said
        QVERIFY(subject->settle());
        QCOMPARE(subject->raised(), textDataDone(0));
    }

    // A message cuts the text being said; the texts are still reported once each, in order,
    // whether the message is said to its end or silenced.
    void textsGoOnAroundMessages_data()
    {
        QTest::addColumn<bool>("sayMessage");
        QTest::addColumn<bool>("stopMessage");
        QTest::newRow("message said to its end") << true << false;
        QTest::newRow("message silenced") << true << true;
        QTest::newRow("StopMessage without a message") << false << true;
    }

    void textsGoOnAroundMessages()
    {
        QFETCH(bool, sayMessage);
        QFETCH(bool, stopMessage);
        const auto subject = makeSubject();
        IDirectSS& speech = subject->speech();
        speech.Speak(line);
        speech.Speak(shortLine);
        QVERIFY(subject->speaking());
        if (sayMessage) {
            speech.SpeakMessage(message);
            QVERIFY(subject->speaking());
        }
        if (stopMessage)
            speech.StopMessage();
        QVERIFY(speech.HasTextsPending());

        QVERIFY(subject->hearOldest());
        QVERIFY(speech.HasTextsPending());
        QVERIFY(subject->hearOldest());
        QVERIFY(!speech.HasTextsPending());
        QVERIFY(subject->settle());
        QCOMPARE(subject->raised(), textDataDone(2));
    }

private:
    static std::unique_ptr<Subject> makeSubject()
    {
        QFETCH_GLOBAL(MakeSubject, make);
        return make();
    }
};

QTEST_GUILESS_MAIN(TestDirectSSContract)
#include "tst_directsscontract.moc"
