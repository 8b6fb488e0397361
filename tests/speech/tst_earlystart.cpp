// The speech component taking up the voice and the sound server's connection that the program
// started before its window: it speaks as one that started them itself, and fails the same.

#include "sinkmonitor.h"
#include "speech/directss_component.h"
#include "speech/earlystart.h"
#include "speech/espeaksynthesizer.h"
#include "speech/soundoutput.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// Runs its slots in the order declared, which matters: the first test expects nothing to take, so
// it must run before any test calls startSpeechEarly.
class TestEarlyStart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void nothingToTakeWithoutAnEarlyStart();
    void speaksWithWhatStartedEarly();
    void anUnknownVoiceFailsEachText();

private:
    std::unique_ptr<testsupport::SinkMonitor> monitor_;
};

void TestEarlyStart::initTestCase()
{
    // A monitor that throws becomes a QFAIL here, and Qt Test then skips the remaining tests.
    try {
        monitor_ = std::make_unique<testsupport::SinkMonitor>();
    } catch (const std::exception& error) {
        QFAIL(qPrintable(QStringLiteral("no sound server to listen to (%1); start one with "
                                        "tools/test-sound-server")
                             .arg(error.what())));
    }
}

void TestEarlyStart::nothingToTakeWithoutAnEarlyStart()
{
    const speech::EarlySpeech early = speech::takeEarlySpeech();
    QVERIFY(!early.synthesizer);
    QVERIFY(!early.output);
}

void TestEarlyStart::speaksWithWhatStartedEarly()
{
    // The voice is set before the start, so that it is in the environment for whatever reads it
    // from then on.
    qputenv("LORVIK_VOICE", "pt-br");
    speech::startSpeechEarly();
    speech::DirectSSComponent component;
    // Taking after the constructor shows that the component got there first; an earlier take would
    // leave it nothing to take up.
    const speech::EarlySpeech leftOver = speech::takeEarlySpeech();
    QVERIFY2(!leftOver.synthesizer && !leftOver.output, "the component did not take them up");

    QSignalSpy raised(&component, &hosting::Component::eventRaised);
    // Read before Speak, so sound from before this text cannot satisfy the check below.
    const auto spoken = std::chrono::steady_clock::now();
    component.Speak(QStringLiteral("Bom dia, leitor."));
    // Runs the event loop for up to 10 seconds until the one event arrives.
    QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 10000);
    QCOMPARE(raised.first().at(0).toInt(), ACTIVEVOICEPROJECTLib::DISPID_TextDataDone);
    QVERIFY2(monitor_->firstSoundAfter(spoken).has_value(), "nothing was heard");
}

void TestEarlyStart::anUnknownVoiceFailsEachText()
{
    qputenv("LORVIK_VOICE", "nenhuma-voz");
    speech::startSpeechEarly();
    speech::DirectSSComponent component;
    // The second round shows that the failure lasts: the first throw must not leave a component
    // that then speaks or words its error differently.
    for (int text = 0; text < 2; ++text) {
        try {
            component.Speak(QStringLiteral("nada"));
            QFAIL("spoke without a voice");
        } catch (const hosting::ComponentError& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("Voz desconhecida do espeak-ng: \"nenhuma-voz\""));
        }
    }
}

QTEST_GUILESS_MAIN(TestEarlyStart)
#include "tst_earlystart.moc"
