// The built program with LORVIK_SPEECH choosing its engine: reading through a speech service
// of the test's own, losing the service in the middle of a line and getting it back, and a
// name it does not know.

#include "programrun.h"
#include "sinkmonitor.h"
#include "speechservice.h"

#include "logging/categories.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using Clock = testsupport::SinkMonitor::Clock;

namespace {

const QStringList speechLogging{"QT_LOGGING_RULES=lorvik.speech.debug=true"};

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

class TestSpeechdProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsThroughTheService();
    void lineCutByALostServiceIsReadAgainOnceItIsBack();
    void unknownEngineIsAnErrorHeardAtStartUp();

private:
    QString writeText(const QByteArray& content);
    QStringList throughTheService() const;

    std::unique_ptr<testsupport::SinkMonitor> monitor_;
    SpeechService service_;
    QTemporaryDir directory_;
};

void TestSpeechdProgram::initTestCase()
{
    monitor_ = std::make_unique<testsupport::SinkMonitor>();
    QVERIFY2(service_.start(), "the speech service did not start");
}

QString TestSpeechdProgram::writeText(const QByteArray& content)
{
    QFile file(directory_.filePath(QString::number(qHash(content)) + ".txt"));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

QStringList TestSpeechdProgram::throughTheService() const
{
    return speechLogging + service_.clientEnvironment() +
           QStringList{"LORVIK_SPEECH=speech-dispatcher", "LORVIK_VOICE=pt-BR"};
}

void TestSpeechdProgram::readsThroughTheService()
{
    const QString text = writeText("Primeira linha.\n\nSegunda linha.\nTerceira.\n");
    const Clock::time_point started = Clock::now();
    ProgramRun lorvik({text, "60"}, throughTheService());

    QVERIFY(lorvik.waitForErrorLines("TextDataDone", 3));
    QCOMPARE(lorvik.errorLinesOf(logging::speech),
             QStringList({"SetSpeedLevel 60", "Speak \"Primeira linha.\"", "TextDataDone",
                          "Speak \"Segunda linha.\"", "TextDataDone", "Speak \"Terceira.\"",
                          "TextDataDone"}));
    QVERIFY(monitor_->firstSoundAfter(started).has_value());
    QVERIFY(boxesIn(lorvik.outputLines()).isEmpty());
    lorvik.type("escape");
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitCode(), 0);
}

void TestSpeechdProgram::lineCutByALostServiceIsReadAgainOnceItIsBack()
{
    const QString firstLine = QStringLiteral(
        "Esta primeira linha e longa, para que o servico se va enquanto ela e lida.");
    const QString text = writeText(firstLine.toUtf8() + "\nSegunda linha.\nTerceira linha.\n");
    const Clock::time_point started = Clock::now();
    ProgramRun lorvik({text}, throughTheService() + QStringList{"LORVIK_PROBE_BOXES=hold"});
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));
    QVERIFY(QTest::qWaitFor([&] { return monitor_->firstSoundAfter(started).has_value(); }));

    service_.kill();
    QVERIFY(lorvik.waitForOutputLine("box 3 lorvik|Servico de fala desconectado"));
    QTest::qWait(1500); // once only, though the box's message cannot be said yet
    QVERIFY2(boxesIn(lorvik.outputLines()).size() == 1,
             qPrintable(boxesIn(lorvik.outputLines()).join(u'\n')));
    QVERIFY(!lorvik.errorLinesOf(logging::speech).contains("TextDataDone"));

    // The box is read aloud as soon as the service is back, while it is still open.
    const Clock::time_point restarted = Clock::now();
    QVERIFY(service_.start());
    QVERIFY2(
        QTest::qWaitFor([&] { return monitor_->firstSoundAfter(restarted).has_value(); }, 10000),
        "the box was not heard");
    lorvik.type("return"); // answers the box
    QVERIFY(lorvik.waitForErrorLines("StopMessage", 1));

    // The first Enter reads the line the loss cut short, and the reading goes on.
    lorvik.type("enter");
    QVERIFY(lorvik.waitForErrorLines("TextDataDone", 3, 30000));
    QCOMPARE(logFrom(lorvik, "StopMessage"),
             QStringList({"StopMessage", "StopSpeech", "Speak \"" + firstLine + "\"",
                          "TextDataDone", "Speak \"Segunda linha.\"", "TextDataDone",
                          "Speak \"Terceira linha.\"", "TextDataDone"}));
    QCOMPARE(boxesIn(lorvik.outputLines()).size(), 1);

    lorvik.type("escape");
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitCode(), 0);
}

// A listener who cannot see the screen hears why nothing is read, in espeak-ng's voice.
void TestSpeechdProgram::unknownEngineIsAnErrorHeardAtStartUp()
{
    const QString text = writeText("Primeira linha.\nSegunda linha.\n");
    const Clock::time_point started = Clock::now();
    ProgramRun lorvik({text},
                      speechLogging + QStringList{"LORVIK_SPEECH=festival", "LORVIK_VOICE=pt-br",
                                                  "LORVIK_PROBE_BOXES=hold"});
    QVERIFY(lorvik.waitForOutputLine("box 3 lorvik|Motor de fala desconhecido em LORVIK_SPEECH: "
                                     "\"festival\" (use espeak-ng ou speech-dispatcher)"));
    QVERIFY2(QTest::qWaitFor([&] { return monitor_->firstSoundAfter(started).has_value(); }, 10000),
             "the box was not heard");
    lorvik.type("return");
    QVERIFY(lorvik.waitForErrorLines("StopMessage", 1));
    // Reading did not stop: Enter pauses, and the next Enter's line is refused the same way.
    lorvik.type("enter");
    QVERIFY(lorvik.waitForErrorLines("StopSpeech", 1));
    lorvik.type("enter");
    QVERIFY(QTest::qWaitFor([&] { return boxesIn(lorvik.outputLines()).size() == 2; }));
    QVERIFY(!lorvik.errorLinesOf(logging::speech).contains("TextDataDone"));
    lorvik.type("return");
    lorvik.type("escape");
    QVERIFY(lorvik.waitForEnd());
}

QTEST_MAIN(TestSpeechdProgram)
#include "tst_speechdprogram.moc"
