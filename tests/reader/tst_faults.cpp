// The built program when the world changes under it: the sound server goes away and comes
// back, is not there at start, or the file is changed and deleted while it is being read.

#include "programrun.h"
#include "soundserver.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList SpeechLogging{"QT_LOGGING_RULES=lorvik.speech.debug=true", "LORVIK_VOICE=pt-br"};

QStringList boxesIn(const QStringList& outputLines)
{
    QStringList boxes;
    for (const QString& line : outputLines) {
        if (line.startsWith("box "))
            boxes << line;
    }
    return boxes;
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void soundServerGoesAwayWhileSpeakingAndComesBack();
    void noSoundServerAtStartUp();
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

void TestFaults::soundServerGoesAwayWhileSpeakingAndComesBack()
{
    SoundServer sound;
    QVERIFY(sound.start());
    const QString text = writeText("Esta primeira linha e longa, para que o servidor de som se "
                                   "va embora enquanto ela ainda esta sendo lida em voz alta.\n"
                                   "Segunda linha.\nTerceira linha.\n");
    ProgramRun lorvik({text}, SpeechLogging + QStringList{"PULSE_SERVER=" + sound.address()});
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));
    QVERIFY(QTest::qWaitFor([&] { return sound.playingStreams() == 1; }));

    sound.stop();
    QVERIFY(lorvik.waitForOutputLine("box 3 lorvik|Servidor de som desconectado"));
    QTest::qWait(1000); // once only
    QCOMPARE(boxesIn(lorvik.outputLines()).size(), 1);
    QVERIFY(!lorvik.errorLinesOf("lorvik.speech").contains("TextDataDone"));

    // The keys still answer: the first press pauses (the reader still meant to read).
    lorvik.type("space");
    QVERIFY(lorvik.waitForErrorLines("StopSpeech", 1));

    QVERIFY(sound.start());
    lorvik.type("space");
    QVERIFY(lorvik.waitForErrorLines("Speak \"Segunda linha.\"", 1));
    QVERIFY(lorvik.waitForErrorLines("TextDataDone", 1)); // heard through the new server
    QCOMPARE(boxesIn(lorvik.outputLines()).size(), 1);

    lorvik.type("escape");
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitCode(), 0);
}

void TestFaults::noSoundServerAtStartUp()
{
    SoundServer sound; // not started yet
    const QString text = writeText("Primeira linha.\nSegunda linha.\n");
    ProgramRun lorvik({text}, SpeechLogging + QStringList{"PULSE_SERVER=" + sound.address()});

    QVERIFY(lorvik.waitForOutputLine("window Lorvik SAPI"));
    QVERIFY(lorvik.waitForOutputLine("box 3 lorvik|Servidor de som indisponivel"));
    lorvik.type("space");
    QVERIFY(lorvik.waitForErrorLines("StopSpeech", 1));

    QVERIFY(sound.start());
    lorvik.type("enter");
    QVERIFY(lorvik.waitForErrorLines("Speak \"Segunda linha.\"", 1));
    QVERIFY(lorvik.waitForErrorLines("TextDataDone", 1));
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
    QCOMPARE(lorvik.errorLinesOf("lorvik.speech"),
             QStringList({"SetSpeedLevel 99", "Speak \"um\"", "TextDataDone", "Speak \"dois\"",
                          "TextDataDone", "Speak \"tres\"", "TextDataDone", "Speak \"quatro\"",
                          "TextDataDone"}));
    QVERIFY(boxesIn(lorvik.outputLines()).isEmpty());
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
