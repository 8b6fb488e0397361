// The built program with LORVIK_SPEECH choosing its engine: reading through a speech service
// of the test's own, losing the service in the middle of a line and getting it back, a service
// that cannot be reached told in the listener's language whatever the locale's character set,
// and a name it does not know.

#include "madelocales.h"
#include "programrun.h"
#include "sinkmonitor.h"
#include "speechlog.h"
#include "speechservice.h"
#include "textfiles.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <locale.h>
#include <memory>

using namespace std::chrono_literals;
using Clock = testsupport::SinkMonitor::Clock;

class TestSpeechdProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsThroughTheService();
    void lineCutByALostServiceIsReadAgainOnceItIsBack();
    void unreachableServiceIsToldInTheListenersWords_data();
    void unreachableServiceIsToldInTheListenersWords();
    void unknownEngineIsAnErrorHeardAtStartUp();

private:
    ProgramRun::Setup throughTheService(const QStringList& more = {}) const;

    std::unique_ptr<testsupport::SinkMonitor> monitor_;
    SpeechService service_;
    TextFiles files_;
    testsupport::MadeLocales locales_;
};

void TestSpeechdProgram::initTestCase()
{
    const QString failure = testsupport::startListening(monitor_);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(service_.start(), "the speech service did not start");
}

ProgramRun::Setup TestSpeechdProgram::throughTheService(const QStringList& more) const
{
    return {.environment = QStringList{"QT_LOGGING_RULES=" + testsupport::speechLogRule(),
                                       "LORVIK_SPEECH=speech-dispatcher", "LORVIK_VOICE=pt-BR"} +
                           service_.clientEnvironment() + more};
}

void TestSpeechdProgram::readsThroughTheService()
{
    const QString text = files_.write("Primeira linha.\n\nSegunda linha.\nTerceira.\n");
    const Clock::time_point started = Clock::now();
    ProgramRun lorvik({text, "60"}, throughTheService());

    QVERIFY(lorvik.waitForErrorLines("TextDataDone", 3));
    QCOMPARE(lorvik.speechLog(),
             QStringList({"SetSpeedLevel 60", "Speak \"Primeira linha.\"", "TextDataDone",
                          "Speak \"Segunda linha.\"", "TextDataDone", "Speak \"Terceira.\"",
                          "TextDataDone"}));
    QVERIFY(monitor_->firstSoundAfter(started).has_value());
    QVERIFY(lorvik.reportsMatching("box").empty());
    QVERIFY(lorvik.type("escape"));
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitCode(), 0);
}

void TestSpeechdProgram::lineCutByALostServiceIsReadAgainOnceItIsBack()
{
    const QString firstLine = QStringLiteral(
        "Esta primeira linha e longa, para que o servico se va enquanto ela e lida.");
    const QString text = files_.write(firstLine.toUtf8() + "\nSegunda linha.\nTerceira linha.\n");
    const Clock::time_point started = Clock::now();
    ProgramRun lorvik({text}, throughTheService({"LORVIK_PROBE_BOXES=hold"}));
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));
    QVERIFY(QTest::qWaitFor([&] { return monitor_->firstSoundAfter(started).has_value(); }));

    service_.kill();
    QVERIFY(lorvik.waitForReport("box 3 lorvik|Serviço de fala desconectado."));
    QTest::qWait(1500); // once only, though the box's message cannot be said yet
    QCOMPARE(lorvik.reportsMatching("box").size(), 1);
    QVERIFY(!lorvik.speechLog().contains("TextDataDone"));

    // The box is read aloud as soon as the service is back, while it is still open.
    const Clock::time_point restarted = Clock::now();
    QVERIFY(service_.start());
    QVERIFY2(
        QTest::qWaitFor([&] { return monitor_->firstSoundAfter(restarted).has_value(); }, 10000),
        "the box was not heard");
    QVERIFY(lorvik.type("return")); // answers the box
    QVERIFY(lorvik.waitForErrorLines("StopMessage", 1));

    // The first Enter reads the line the loss cut short, and the reading goes on.
    QVERIFY(lorvik.type("enter"));
    QVERIFY(lorvik.waitForErrorLines("TextDataDone", 3, 30s));
    QCOMPARE(lorvik.speechLogFrom("StopMessage"),
             QStringList({"StopMessage", "StopSpeech", "Speak \"" + firstLine + "\"",
                          "TextDataDone", "Speak \"Segunda linha.\"", "TextDataDone",
                          "Speak \"Terceira linha.\"", "TextDataDone"}));
    QCOMPARE(lorvik.reportsMatching("box").size(), 1);

    QVERIFY(lorvik.type("escape"));
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitCode(), 0);
}

// The service's failure is read aloud and shown with the C library's reason in the listener's
// language, its accents whole, in a locale of a single-byte set as in a UTF-8 one: the reason
// comes in the locale's character set, which Qt would read as UTF-8.
void TestSpeechdProgram::unreachableServiceIsToldInTheListenersWords_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("UTF-8") << "pt_BR.UTF-8";
    QTest::newRow("ISO-8859-1") << "pt_BR.ISO-8859-1";
}

void TestSpeechdProgram::unreachableServiceIsToldInTheListenersWords()
{
    QFETCH(QString, locale);
    if (!locales_.make(QStringLiteral("pt_BR.UTF-8")) || !locales_.make(locale))
        QSKIP("localedef cannot make the Portuguese locales (Debian's locales package)");
    qputenv("LOCPATH", QFile::encodeName(locales_.path()));
    const locale_t portuguese = newlocale(LC_ALL_MASK, "pt_BR.UTF-8", locale_t(nullptr));
    QVERIFY(portuguese);
    const QString reason = QString::fromUtf8(strerror_l(ENOENT, portuguese));
    freelocale(portuguese);
    qunsetenv("LOCPATH");
    if (reason == QString::fromUtf8(std::strerror(ENOENT)))
        QSKIP("the C library's Portuguese messages are not installed (libc-l10n)");

    const QString text = files_.write("Primeira linha.\nSegunda linha.\n");
    const QString socket = files_.pathOf(QStringLiteral("servico-ausente"));
    ProgramRun lorvik(
        {text}, {.environment = QStringList{"QT_LOGGING_RULES=" + testsupport::speechLogRule(),
                                            "LORVIK_SPEECH=speech-dispatcher", "LORVIK_VOICE=pt-BR",
                                            "SPEECHD_ADDRESS=unix_socket:" + socket,
                                            "LORVIK_PROBE_BOXES=hold"} +
                                locales_.environmentFor(locale)});
    const QString told = "Serviço de fala indisponível (" + socket + ": " + reason + ")";
    QVERIFY2(lorvik.waitForReport("box 3 lorvik|" + told),
             qPrintable(lorvik.reportTexts().join('\n')));
    QVERIFY(lorvik.waitForErrorLines("SpeakMessage", 1));
    QCOMPARE(lorvik.speechLog().filter(QStringLiteral("SpeakMessage")).first(),
             "SpeakMessage \"" + told + "\"");
    QVERIFY(lorvik.type("return"));
    QVERIFY(lorvik.type("escape"));
    QVERIFY(lorvik.waitForEnd());
}

// A listener who cannot see the screen hears why nothing is read, in espeak-ng's voice.
void TestSpeechdProgram::unknownEngineIsAnErrorHeardAtStartUp()
{
    const QString text = files_.write("Primeira linha.\nSegunda linha.\n");
    const Clock::time_point started = Clock::now();
    ProgramRun lorvik({text}, {.environment = {"QT_LOGGING_RULES=" + testsupport::speechLogRule(),
                                               "LORVIK_SPEECH=festival", "LORVIK_VOICE=pt-br",
                                               "LORVIK_PROBE_BOXES=hold"}});
    const QString refused = "box 3 lorvik|Motor de fala desconhecido em LORVIK_SPEECH: "
                            "\"festival\" (use espeak-ng ou speech-dispatcher)";
    const auto box = lorvik.waitForReport(refused);
    QVERIFY(box);
    QVERIFY2(QTest::qWaitFor([&] { return monitor_->firstSoundAfter(started).has_value(); }, 10000),
             "the box was not heard");
    QVERIFY(lorvik.type("return"));
    QVERIFY(lorvik.waitForErrorLines("StopMessage", 1));
    // Reading did not stop: Enter pauses, and the next Enter's line is refused the same way.
    QVERIFY(lorvik.type("enter"));
    QVERIFY(lorvik.waitForErrorLines("StopSpeech", 1));
    QVERIFY(lorvik.type("enter"));
    QVERIFY(lorvik.waitForReport(refused, box->index + 1));
    QVERIFY(!lorvik.speechLog().contains("TextDataDone"));
    QVERIFY(lorvik.type("return"));
    QVERIFY(lorvik.type("escape"));
    QVERIFY(lorvik.waitForEnd());
}

QTEST_MAIN(TestSpeechdProgram)
#include "tst_speechdprogram.moc"
