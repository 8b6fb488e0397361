// The engine's parts started before the window, as the program starts them: an engine made
// with them speaks, a second take starts them afresh, and a voice espeak-ng lacks fails
// every text the same way.

#include "engines/espeak/engineparts.h"
#include "engines/espeak/espeakengine.h"
#include "sinkmonitor.h"
#include "speech/directss_component.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using engines::espeak::EspeakEngine;
using engines::espeak::PartsStart;

// Checks the parts that PartsStart hands out by building a whole component on them, then listening
// for its sound or catching its error. The monitor and the voice set in initTestCase serve the
// later slots, so a test that changes the voice has to put it back.
class TestEngineParts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void speaksWithWhatStartedEarly_data();
    void speaksWithWhatStartedEarly();
    void anUnknownVoiceFailsEachText();

private:
    std::unique_ptr<testsupport::SinkMonitor> monitor_;
};

void TestEngineParts::initTestCase()
{
    qputenv("LORVIK_VOICE", "pt-br");
    const QString failure = testsupport::startListening(monitor_);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestEngineParts::speaksWithWhatStartedEarly_data()
{
    // With take at 1 the engine gets the first parts; with 2 it gets those of a second call on the
    // same PartsStart.
    QTest::addColumn<int>("take");
    QTest::newRow("the parts started early") << 1;
    QTest::newRow("a second take, started afresh") << 2;
}

void TestEngineParts::speaksWithWhatStartedEarly()
{
    QFETCH(int, take);
    PartsStart start;
    engines::espeak::EngineParts parts = start.take();
    // The second take runs while the first parts still exist, since the assignment replaces them
    // only once take has returned.
    if (take == 2)
        parts = start.take();
    // Checked before the move below hands the parts to the engine.
    QVERIFY2(parts.synthesizer && parts.output, qPrintable(parts.failure));
    speech::DirectSSComponent component(std::make_unique<EspeakEngine>(std::move(parts)));

    QSignalSpy raised(&component, &components::Component::eventRaised);
    const auto spoken = std::chrono::steady_clock::now();
    component.Speak(QStringLiteral("Bom dia, leitor."));
    QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 10000);
    QCOMPARE(raised.first().at(0).toInt(), ACTIVEVOICEPROJECTLib::DISPID_TextDataDone);
    QVERIFY2(monitor_->firstSoundAfter(spoken).has_value(), "nothing was heard");
}

void TestEngineParts::anUnknownVoiceFailsEachText()
{
    qputenv("LORVIK_VOICE", "nenhuma-voz");
    speech::DirectSSComponent component(std::make_unique<EspeakEngine>(PartsStart().take()));
    // Restored once the parts are taken, as the environment belongs to the whole process. Both
    // texts must still fail with the unknown voice's name, although the variable now holds a known
    // one.
    qputenv("LORVIK_VOICE", "pt-br");
    for (int text = 0; text < 2; ++text) {
        try {
            component.Speak(QStringLiteral("nada"));
            QFAIL("spoke without a voice");
        } catch (const components::ComponentError& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("Voz desconhecida do espeak-ng: \"nenhuma-voz\""));
        }
    }
}

QTEST_GUILESS_MAIN(TestEngineParts)
#include "tst_engineparts.moc"
