// The built program when the world changes under it: the sound server goes away and comes
// back, is not there at start, or the file is changed and deleted while it is being read.
// Whatever happens, every line is heard once the listener goes on.

#include "programrun.h"
#include "sinkmonitor.h"
#include "soundserver.h"

#include "logging/categories.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList SpeechLogging{
    QStringLiteral("QT_LOGGING_RULES=%1.debug=true").arg(logging::speech), "LORVIK_VOICE=pt-br"};

QStringList boxesIn(const QStringList& outputLines)
{
    QStringList boxes;
    for (const QString& line : outputLines) {
        if (line.startsWith("box "))
            boxes << line;
    }
    return boxes;
}

// The speech log from the first call that contains `from` on.
QStringList logFrom(ProgramRun& lorvik, const QString& from)
{
    const QStringList log = lorvik.errorLinesOf(logging::speech);
    const auto first = std::find_if(log.begin(), log.end(),
                                    [&](const QString& call) { return call.contains(from); });
    return QStringList(first, log.end());
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void lineCutByALostSoundServerIsReadAgainOnceItIsBack();
    void firstLineIsReadOnceTheSoundServerIsThere();
    void fileChangedAndDeletedWhileRead();

private:
    QString writeText(const QByteArray& content);

    QTemporaryDir directory_;
};

QString TestFaults::writeText(const QByteArray& content)
{
    QFile file(directory_.filePath(QString::number(qHash(content)) + ".txt"));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

void TestFaults::lineCutByALostSoundServerIsReadAgainOnceItIsBack()
{
    SoundServer sound;
    QVERIFY(sound.start());
    const QString firstLine =
        QStringLiteral("Esta primeira linha e longa, para que o som se va enquanto ela e lida.");
    const QString text = writeText(firstLine.toUtf8() + "\nSegunda linha.\nTerceira linha.\n");
    ProgramRun lorvik({text}, SpeechLogging + QStringList{"PULSE_SERVER=" + sound.address(),
                                                          "LORVIK_PROBE_BOXES=hold"});
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));
    QVERIFY(QTest::qWaitFor([&] { return sound.playingStreams() == 1; }));

    sound.stop();
    QVERIFY(lorvik.waitForOutputLine("box 3 lorvik|Servidor de som desconectado"));
    QTest::qWait(1000); // once only
    QCOMPARE(boxesIn(lorvik.outputLines()).size(), 1);
    QVERIFY(!lorvik.errorLinesOf(logging::speech).contains("TextDataDone"));

    // The box is read aloud as soon as the sound server is back, while it is still open.
    QVERIFY(sound.start());
    const testsupport::SinkMonitor monitor("@DEFAULT_MONITOR@", qPrintable(sound.address()));
    QVERIFY2(QTest::qWaitFor([&] { return monitor.lastSound().has_value(); }, 10000),
             "the box was not heard");
    lorvik.type("return"); // answers the box
    QVERIFY(lorvik.waitForErrorLines("StopMessage", 1));

    // The first Enter reads the line the failure cut short, and the reading goes on.
    lorvik.type("enter");
    QVERIFY(lorvik.waitForErrorLines("TextDataDone", 3));
    QCOMPARE(logFrom(lorvik, "StopMessage"),
             QStringList({"StopMessage", "StopSpeech", "Speak \"" + firstLine + "\"",
                          "TextDataDone", "Speak \"Segunda linha.\"", "TextDataDone",
                          "Speak \"Terceira linha.\"", "TextDataDone"}));
    QCOMPARE(boxesIn(lorvik.outputLines()).size(), 1);

    lorvik.type("escape");
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitCode(), 0);
}

void TestFaults::firstLineIsReadOnceTheSoundServerIsThere()
{
    SoundServer sound; // not started yet
    const QString text = writeText("Primeira linha.\nSegunda linha.\n");
    ProgramRun lorvik({text}, SpeechLogging + QStringList{"PULSE_SERVER=" + sound.address()});

    QVERIFY(lorvik.waitForOutputLine("window Lorvik SAPI"));
    QVERIFY(lorvik.waitForOutputLine("box 3 lorvik|Servidor de som indisponivel"));
    QVERIFY(lorvik.waitForErrorLines("StopMessage", 1));

    QVERIFY(sound.start());
    lorvik.type("enter");
    QVERIFY(lorvik.waitForErrorLines("TextDataDone", 2));
    QCOMPARE(logFrom(lorvik, "StopMessage"),
             QStringList({"StopMessage", "StopSpeech", "Speak \"Primeira linha.\"", "TextDataDone",
                          "Speak \"Segunda linha.\"", "TextDataDone"}));
    QCOMPARE(boxesIn(lorvik.outputLines()).size(), 1);

    lorvik.type("escape");
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitCode(), 0);
}

void TestFaults::fileChangedAndDeletedWhileRead()
{
    SoundServer sound;
    QVERIFY(sound.start());
    const QString text = writeText("um\ndois\ntres\nquatro\n");
    ProgramRun lorvik({text, "99"}, SpeechLogging + QStringList{"PULSE_SERVER=" + sound.address()});
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));

    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("outra coisa\n");
    file.close();
    QVERIFY(file.remove());

    QVERIFY(lorvik.waitForErrorLines("TextDataDone", 4));
    QCOMPARE(lorvik.errorLinesOf(logging::speech),
             QStringList({"SetSpeedLevel 99", "Speak \"um\"", "TextDataDone", "Speak \"dois\"",
                          "TextDataDone", "Speak \"tres\"", "TextDataDone", "Speak \"quatro\"",
                          "TextDataDone"}));
    QVERIFY(boxesIn(lorvik.outputLines()).isEmpty());
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
