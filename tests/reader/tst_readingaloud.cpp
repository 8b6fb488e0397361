// The built program with the real voice and sound server: what the listener hears.

#include "accessibilitybus.h"
#include "programrun.h"
#include "sinkmonitor.h"
#include "speechlog.h"
#include "textfiles.h"

#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using Clock = testsupport::SinkMonitor::Clock;

// Runs the program against a real sink and checks two records of each run: the log of speech
// calls, and the sound a shared monitor picks up. The log gives the order and text of what was
// spoken, the monitor whether anything was audible. The monitor is set up once in initTestCase and
// keeps recording across tests, so tests take a time before acting and ask only for sound after
// it.
class TestReadingAloud : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsEveryNonEmptyLineInOrder();
    void pausesResumesAndCloses();
    void boxIsHeardUnlessAScreenReaderRuns_data();
    void boxIsHeardUnlessAScreenReaderRuns();

private:
    // Whether the sink stays silent for length, from a moment after now: sound the sink had
    // already taken when the program acted may still be playing until then.
    bool silentFor(Clock::duration length);

    std::unique_ptr<testsupport::SinkMonitor> monitor_;
    TextFiles files_;
};

void TestReadingAloud::initTestCase()
{
    // Listening from before any speech: see the monitor's notes on a null sink's timing.
    const QString failure = testsupport::startListening(monitor_);
    // When this fails, Qt Test skips the test functions, so none of them uses monitor_ without a
    // working recording.
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

bool TestReadingAloud::silentFor(Clock::duration length)
{
    const Clock::time_point from = Clock::now() + 100ms;
    // The recording must first reach the end of the span, or missing data would pass for silence.
    // With 500ms, the span checked runs from 100ms to 600ms after the call. A failed wait counts
    // as not silent.
    return monitor_->waitRecordedUntil(from + length) &&
           !monitor_->soundBetween(from, from + length);
}

void TestReadingAloud::readsEveryNonEmptyLineInOrder()
{
    // Five lines, two of them empty, mixing both line endings and ending without one: three Speak
    // entries are expected, with no carriage return in their text.
    const QString text = files_.write("Primeira linha.\n\nSegunda linha.\r\n\r\nTerceira.");
    const Clock::time_point started = Clock::now();
    ProgramRun lorvik({text, "60"}, {.environment = testsupport::speechLogEnvironment()});

    QVERIFY(lorvik.waitForErrorLines("TextDataDone", 3));
    QCOMPARE(lorvik.speechLog(),
             QStringList({"SetSpeedLevel 60", "Speak \"Primeira linha.\"", "TextDataDone",
                          "Speak \"Segunda linha.\"", "TextDataDone", "Speak \"Terceira.\"",
                          "TextDataDone"}));
    QVERIFY(lorvik.reportTexts().contains("window Lorvik SAPI"));
    QVERIFY(monitor_->firstSoundAfter(started).has_value());
    QVERIFY(silentFor(500ms)); // at the end the reader waits, silent
}

void TestReadingAloud::pausesResumesAndCloses()
{
    const QString text = files_.write("Esta primeira linha e comprida o bastante para ser cortada "
                                      "no meio por uma tecla do ouvinte.\n"
                                      "A segunda linha vem depois da pausa.\n");
    const Clock::time_point started = Clock::now();
    ProgramRun lorvik({text}, {.environment = testsupport::speechLogEnvironment()});
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));
    // Space has to cut speech already audible; pressed earlier, the silence checked below would
    // prove nothing about stopping.
    QVERIFY(QTest::qWaitFor([&] { return monitor_->firstSoundAfter(started).has_value(); }));

    QVERIFY(lorvik.type("space"));
    QVERIFY(lorvik.waitForErrorLines("StopSpeech", 1));
    QVERIFY(silentFor(600ms));

    // Taken after the silence was confirmed, so sound from line one cannot satisfy the wait for
    // line two.
    const Clock::time_point resumed = Clock::now();
    QVERIFY(lorvik.type("enter"));
    QVERIFY(lorvik.waitForErrorLines("Speak \"A segunda linha vem depois da pausa.\"", 1));
    QVERIFY(QTest::qWaitFor([&] { return monitor_->firstSoundAfter(resumed).has_value(); }));
    // This has to run while line two is still being spoken, since its own TextDataDone would match
    // too.
    QVERIFY(!lorvik.speechLog().contains("TextDataDone")); // line one was cut

    QVERIFY(lorvik.type("escape"));
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(lorvik.process().exitCode(), 0);
    QVERIFY(silentFor(300ms));
}

void TestReadingAloud::boxIsHeardUnlessAScreenReaderRuns_data()
{
    QTest::addColumn<bool>("screenReader");
    QTest::newRow("no screen reader: the program reads it") << false;
    QTest::newRow("a screen reader runs: it is left to it") << true;
}

void TestReadingAloud::boxIsHeardUnlessAScreenReaderRuns()
{
    QFETCH(bool, screenReader);
    // Declared before the program so that it outlives it: locals are destroyed in reverse order.
    AccessibilityBus desktop;
    QVERIFY(desktop.start());
    QVERIFY(desktop.setScreenReaderEnabled(screenReader));

    const Clock::time_point started = Clock::now();
    ProgramRun lorvik(
        {files_.pathOf("nada.txt")},
        {.environment = testsupport::speechLogEnvironment() +
                        QStringList{"LORVIK_PROBE_BOXES=hold",
                                    "DBUS_SESSION_BUS_ADDRESS=" + desktop.address()}});
    QVERIFY(lorvik.waitForReport("box 0 lorvik|Arquivo invalido"));
    if (screenReader) {
        QVERIFY(silentFor(1500ms));
        // Joined into one string because contains on the list matches only whole entries, and
        // SpeakMessage is followed by its text.
        QVERIFY(!lorvik.speechLog().join('\n').contains("SpeakMessage"));
    } else {
        QVERIFY2(QTest::qWaitFor([&] { return monitor_->firstSoundAfter(started).has_value(); }),
                 "the box was not heard while it was open");
    }

    QVERIFY(lorvik.type("return")); // answers the box, and the program ends
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitCode(), 0);
    QVERIFY(silentFor(300ms));
}

QTEST_MAIN(TestReadingAloud)
#include "tst_readingaloud.moc"
