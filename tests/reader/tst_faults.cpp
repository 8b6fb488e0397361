// The built program when the world changes under it: the sound server goes away and comes
// back, is not there at start, or the file is changed and deleted while it is being read.
// Whatever happens, every line is heard once the listener goes on.

#include "programrun.h"
#include "sinkmonitor.h"
#include "soundserver.h"
#include "speechlog.h"
#include "textfiles.h"

#include <QFile>
#include <QTest>

namespace {

// The speech log, and the sound server to speak on.
ProgramRun::Setup speechLoggedOn(const SoundServer& sound, const QStringList& more = {})
{
    return {.environment = testsupport::speechLogEnvironment() +
                           QStringList{"PULSE_SERVER=" + sound.address()} + more};
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void lineCutByALostSoundServerIsReadAgainOnceItIsBack();
    void firstLineIsReadOnceTheSoundServerIsThere();
    void fileChangedAndDeletedWhileRead();

private:
    TextFiles files_;
};

void TestFaults::lineCutByALostSoundServerIsReadAgainOnceItIsBack()
{
    SoundServer sound;
    QVERIFY(sound.start());
    const QString firstLine =
        QStringLiteral("Esta primeira linha e longa, para que o som se va enquanto ela e lida.");
    const QString text = files_.write(firstLine.toUtf8() + "\nSegunda linha.\nTerceira linha.\n");
    ProgramRun lorvik({text}, speechLoggedOn(sound, {"LORVIK_PROBE_BOXES=hold"}));
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));
    QVERIFY(QTest::qWaitFor([&] { return sound.playingStreams() == 1; }));

    sound.stop();
    QVERIFY(lorvik.waitForReport("box 3 lorvik|Servidor de som desconectado"));
    QTest::qWait(1000); // once only
    QCOMPARE(lorvik.reportsMatching("box").size(), 1);
    QVERIFY(!lorvik.speechLog().contains("TextDataDone"));

    // The box is read aloud as soon as the sound server is back, while it is still open.
    QVERIFY(sound.start());
    const testsupport::SinkMonitor monitor("@DEFAULT_MONITOR@", qPrintable(sound.address()));
    QVERIFY2(QTest::qWaitFor([&] { return monitor.lastSound().has_value(); }, 10000),
             "the box was not heard");
    QVERIFY(lorvik.type("return")); // answers the box
    QVERIFY(lorvik.waitForErrorLines("StopMessage", 1));

    // The first Enter reads the line the failure cut short, and the reading goes on.
    QVERIFY(lorvik.type("enter"));
    QVERIFY(lorvik.waitForErrorLines("TextDataDone", 3));
    QCOMPARE(lorvik.speechLogFrom("StopMessage"),
             QStringList({"StopMessage", "StopSpeech", "Speak \"" + firstLine + "\"",
                          "TextDataDone", "Speak \"Segunda linha.\"", "TextDataDone",
                          "Speak \"Terceira linha.\"", "TextDataDone"}));
    QCOMPARE(lorvik.reportsMatching("box").size(), 1);

    QVERIFY(lorvik.type("escape"));
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitCode(), 0);
}

void TestFaults::firstLineIsReadOnceTheSoundServerIsThere()
{
    SoundServer sound; // not started yet
    const QString text = files_.write("Primeira linha.\nSegunda linha.\n");
    ProgramRun lorvik({text}, speechLoggedOn(sound));

    QVERIFY(lorvik.waitForReport("window Lorvik SAPI"));
    QVERIFY(lorvik.waitForReport("box 3 lorvik|Servidor de som indisponível"));
    QVERIFY(lorvik.waitForErrorLines("StopMessage", 1));

    QVERIFY(sound.start());
    QVERIFY(lorvik.type("enter"));
    QVERIFY(lorvik.waitForErrorLines("TextDataDone", 2));
    QCOMPARE(lorvik.speechLogFrom("StopMessage"),
             QStringList({"StopMessage", "StopSpeech", "Speak \"Primeira linha.\"", "TextDataDone",
                          "Speak \"Segunda linha.\"", "TextDataDone"}));
    QCOMPARE(lorvik.reportsMatching("box").size(), 1);

    QVERIFY(lorvik.type("escape"));
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitCode(), 0);
}

void TestFaults::fileChangedAndDeletedWhileRead()
{
    SoundServer sound;
    QVERIFY(sound.start());
    const QString text = files_.write("um\ndois\ntres\nquatro\n", "texto.txt");
    ProgramRun lorvik({text, "99"}, speechLoggedOn(sound));
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));

    files_.write("outra coisa\n", "texto.txt");
    QVERIFY(QFile::remove(text));

    QVERIFY(lorvik.waitForErrorLines("TextDataDone", 4));
    QCOMPARE(lorvik.speechLog(), QStringList({"SetSpeedLevel 99", "Speak \"um\"", "TextDataDone",
                                              "Speak \"dois\"", "TextDataDone", "Speak \"tres\"",
                                              "TextDataDone", "Speak \"quatro\"", "TextDataDone"}));
    QVERIFY(lorvik.reportsMatching("box").empty());
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
