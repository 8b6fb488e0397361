// The DirectSS component on the espeak-ng engine, listened to on the sound server's null sink
// through its monitor: how soon a stop silences, that TextDataDone comes at the last audible
// sample, the gap between lines, and closing while speaking. What every component promises
// the reader (one TextDataDone per text, what a stop drops...) is tst_directsscontract's.

#include "espeakengine.h"
#include "sinkmonitor.h"
#include "speech/directss_component.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace ACTIVEVOICEPROJECTLib;
using namespace std::chrono_literals;
using Clock = testsupport::SinkMonitor::Clock;

namespace {

const QString shortLine = QStringLiteral("Bom dia, leitor.");
const QString line = QStringLiteral("O rato roeu a roupa do rei de Roma.");
const QString longLine = QStringLiteral(
    "Era uma vez, numa terra muito distante, um menino que lia livros em voz alta para os avos.");

// TextDataDone may come this much before the end of the last block with sound: the block is
// about 5 ms long, and the monitor's own timing wavers by a millisecond or two.
constexpr auto soundBlockSlack = 10ms;
// espeak-ng ends a text with a pause of about 301 ms at the default rate.
constexpr auto closingPause = 301ms;

qint64 milliseconds(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// The monitor listens from before the first test, and so from before each component speaks.
std::unique_ptr<testsupport::SinkMonitor> sinkMonitor;

// A component on the null sink, with what it raised and the monitor.
class Listening {
public:
    Listening()
        : monitor(*sinkMonitor)
        , component_(std::in_place, espeakEngine())
    {
        QObject::connect(&*component_, &components::Component::eventRaised,
                         [this](components::DispId id, const QList<QVariant>& arguments) {
                             QCOMPARE(id, DISPID_TextDataDone);
                             QCOMPARE(arguments, QList<QVariant>({0, 0, 0}));
                             done.push_back(Clock::now());
                         });
    }

    const testsupport::SinkMonitor& monitor;
    std::vector<Clock::time_point> done; // when each TextDataDone arrived

    speech::DirectSSComponent& component() { return *component_; }
    void close() { component_.reset(); }

private:
    std::optional<speech::DirectSSComponent> component_;
};

} // namespace

class TestDirectSSSound : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString failure = testsupport::startListening(sinkMonitor);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase() { sinkMonitor.reset(); }

    void textDataDoneComesAtTheLastAudibleSample()
    {
        Listening listening;
        const auto spoken = Clock::now();
        listening.component().Speak(line);
        QTRY_COMPARE_WITH_TIMEOUT(listening.done.size(), size_t(1), 10000);
        const auto done = listening.done.front();
        QVERIFY(listening.monitor.waitRecordedUntil(done + 1s));

        const auto first = listening.monitor.firstSoundAfter(spoken);
        const auto last = listening.monitor.lastSound();
        QVERIFY2(first && last && *first < *last, "nothing was heard");
        QVERIFY2(done + soundBlockSlack >= *last,
                 qPrintable(QStringLiteral("TextDataDone %1 ms before the sound ended")
                                .arg(milliseconds(*last - done))));
        // Heard, not after the closing pause: the next line can follow without a longer gap.
        QVERIFY2(done - *last < closingPause / 2,
                 qPrintable(QStringLiteral("TextDataDone %1 ms after the sound ended")
                                .arg(milliseconds(done - *last))));
        qInfo("Speak to first sound %lld ms; last sound to TextDataDone %lld ms",
              milliseconds(*first - spoken), milliseconds(done - *last));
    }

    void stopSilencesWithinTensOfMilliseconds()
    {
        Listening listening;
        const auto spoken = Clock::now();
        listening.component().Speak(line);
        QVERIFY(listening.monitor.waitSoundFor(spoken, 300ms));
        const auto stopped = Clock::now();
        listening.component().StopSpeech();

        QVERIFY(listening.monitor.waitRecordedUntil(stopped + 500ms));
        QVERIFY(listening.monitor.soundBetween(stopped - 100ms, stopped));
        const auto last = listening.monitor.lastSound();
        QVERIFY2(*last < stopped + 60ms,
                 qPrintable(QStringLiteral("sound went on %1 ms after StopSpeech")
                                .arg(milliseconds(*last - stopped))));
        qInfo("StopSpeech to silence %lld ms", milliseconds(*last - stopped));
    }

    // The reader hands over the next line when TextDataDone comes; texts handed over together
    // wait their turn. Either way the next line follows after the closing pause, no later.
    void nextLineFollowsAfterTheClosingPause_data()
    {
        QTest::addColumn<bool>("onTextDataDone");
        QTest::newRow("handed over together") << false;
        QTest::newRow("handed over on TextDataDone") << true;
    }

    void nextLineFollowsAfterTheClosingPause()
    {
        QFETCH(bool, onTextDataDone);
        Listening listening;
        if (onTextDataDone) {
            QObject::connect(&listening.component(), &components::Component::eventRaised,
                             &listening.component(), [&listening] {
                                 if (listening.done.size() == 1)
                                     listening.component().Speak(line);
                             });
        }
        listening.component().Speak(shortLine);
        if (!onTextDataDone)
            listening.component().Speak(line);

        QTRY_VERIFY_WITH_TIMEOUT(!listening.done.empty(), 10000);
        QVERIFY(listening.monitor.waitRecordedUntil(listening.done[0] + 100ms));
        const auto firstEnd = listening.monitor.lastSound();
        QTRY_COMPARE_WITH_TIMEOUT(listening.done.size(), size_t(2), 10000);
        QVERIFY(listening.monitor.waitRecordedUntil(listening.done[1] + 200ms));
        const auto second = listening.monitor.firstSoundAfter(listening.done[0]);
        QVERIFY2(firstEnd && second && *second < listening.done[1], "a line was not heard");

        // TextDataDone came as the first line's sound ended, not after its closing pause...
        const auto sinceDone = *second - listening.done[0];
        QVERIFY2(sinceDone > closingPause / 2,
                 qPrintable(QStringLiteral("the second line began %1 ms after TextDataDone")
                                .arg(milliseconds(sinceDone))));
        // ...and the second line followed that pause without a gap of its own.
        const auto silence = *second - *firstEnd;
        QVERIFY2(
            silence < closingPause + 50ms,
            qPrintable(
                QStringLiteral("%1 ms of silence between the lines").arg(milliseconds(silence))));
        QVERIFY(listening.done[1] + soundBlockSlack >= *listening.monitor.lastSound());
        qInfo("silence between the lines %lld ms, of which %lld ms after TextDataDone",
              milliseconds(silence), milliseconds(sinceDone));
    }

    void closingWhileSpeakingEndsAtOnce()
    {
        Listening listening;
        const auto spoken = Clock::now();
        // A long line: several minutes of speech, of which only a second is ever made ahead.
        listening.component().Speak(longLine.repeated(200));
        QVERIFY(listening.monitor.waitSoundFor(spoken, 300ms));
        QElapsedTimer closing;
        closing.start();
        const auto closed = Clock::now();
        listening.close();
        // Sanity bound only: closing must not wait for the speech.
        QVERIFY2(closing.elapsed() < 2000, qPrintable(QString::number(closing.elapsed())));
        QVERIFY(listening.monitor.waitRecordedUntil(closed + 300ms));
        QVERIFY(*listening.monitor.lastSound() < closed + 60ms);
        QVERIFY(listening.done.empty());
    }
};

QTEST_GUILESS_MAIN(TestDirectSSSound)
#include "tst_directsssound.moc"
