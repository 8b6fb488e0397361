// The built program with the real screen reader, Orca, silenced and read from its log: what
// it says when the window opens and after a user's move, that it says no line while Lorvik
// reads, that it reads a box, and that the keypad's keys reach Lorvik while Num Lock is on
// (and stay Orca's while it is off), with Space and Esc reaching Lorvik either way.

#include "orcarun.h"
#include "programrun.h"
#include "screenreaderdesktop.h"
#include "sinkmonitor.h"
#include "soundserver.h"

#include "speechlog.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString UsageText = QStringLiteral("Use lorvik nomeArq [velocidade]");

} // namespace

class TestOrca : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void opensAndFollowsTheUsersMoves();
    void saysNoLineWhileReading();
    void saysNothingWhileABookComesIn();
    void readsTheBox();
    void keysReachLorvik();
    void commandKeysMakeOrcaSayNoLine();
    void keysKeepTheirOrder();
    void keysTypedAsABoxOpensStayOffTheList();
    void readerKeysTypingNoCharacterMakeOrcaSayNothing();

private:
    QString writeFile(const QString& name, const QStringList& lines);
    void start(const QStringList& arguments, const QStringList& environment = {});
    QStringList speechLog() { return program_->speechLog(); }
    // How many lines Lorvik has handed to its voice so far.
    qsizetype spokenLines() { return speechLog().filter(QRegularExpression("^Speak ")).size(); }

    SoundServer sound_;
    std::unique_ptr<testsupport::SinkMonitor> monitor_;
    ScreenReaderDesktop desktop_;
    std::unique_ptr<OrcaRun> orca_;
    std::unique_ptr<ProgramRun> program_;
    QTemporaryDir directory_;
};

void TestOrca::initTestCase()
{
    QVERIFY(sound_.start());
    qputenv("PULSE_SERVER", sound_.address().toUtf8());
    // Listening from before any speech keeps the null sink playing in real time.
    const QString failure = testsupport::startListening(monitor_);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(desktop_.start(),
             "Xvfb (and sway on Wayland), dbus-daemon and at-spi-bus-launcher must be installed");
    orca_ = std::make_unique<OrcaRun>(desktop_);
    QVERIFY2(orca_->start(), "orca must be installed and start");
}

void TestOrca::cleanup()
{
    if (program_) {
        // The program may have ended already; whatever is left of it goes with program_.
        (void)program_->type("escape", std::chrono::seconds(1));
        (void)program_->waitForEnd(std::chrono::seconds(5));
        program_.reset();
    }
}

QString TestOrca::writeFile(const QString& name, const QStringList& lines)
{
    QFile file(directory_.filePath(name));
    const QByteArray text = lines.join(u'\n').toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

void TestOrca::start(const QStringList& arguments, const QStringList& environment)
{
    program_ = std::make_unique<ProgramRun>(
        arguments, ProgramRun::Setup{.environment = desktop_.programEnvironment() +
                                                    QStringList{"QT_LOGGING_RULES=" +
                                                                testsupport::speechLogRule()} +
                                                    environment});
}

void TestOrca::opensAndFollowsTheUsersMoves()
{
    const QStringList lines{"Primeira linha do conto.", "Segunda linha do conto.",
                            "Terceira linha do conto."};
    const qsizetype before = orca_->spoken().size();
    start({writeFile("conto.txt", lines)});
    QVERIFY2(orca_->waitForSpeech("Lorvik SAPI", before), qPrintable(orca_->spoken().join('\n')));
    QVERIFY(orca_->waitForSpeech("conto.txt", before));
    QVERIFY(orca_->waitForSpeech(lines[0], before));
    QVERIFY(orca_->waitForSpeech("linha 1 de 3", before));

    const qsizetype beforeMove = orca_->spoken().size();
    QVERIFY(desktop_.type({"Down"}));
    QVERIFY2(orca_->waitForSpeech(lines[1], beforeMove), qPrintable(orca_->spoken().join('\n')));
    QVERIFY(orca_->waitForSpeech("linha 2 de 3", beforeMove));
}

void TestOrca::saysNoLineWhileReading()
{
    QStringList lines;
    for (int line = 1; line <= 300; ++line)
        lines << QStringLiteral("Frase lida %1.").arg(line);
    start({writeFile("leitura.txt", lines), "99"});
    QVERIFY(orca_->waitForSpeech("leitura.txt"));
    QTest::qWait(500); // what the window's opening makes Orca say
    const qsizetype before = orca_->spoken().size();
    const qsizetype linesBefore = spokenLines();
    QTest::qWait(3000);
    QVERIFY(spokenLines() > linesBefore); // Lorvik read on all the while
    const QStringList said = orca_->spoken().mid(before);
    QVERIFY2(said.isEmpty(), qPrintable(said.join(u'\n')));
}

// A book's lines come into the list as its conversion goes on: rows added at the end, which
// Orca is told of and must not answer, from the window's opening to the book's end, with more
// than the opening's own words (the window, the list, its first line and where that is).
void TestOrca::saysNothingWhileABookComesIn()
{
    QStringList paragraphs;
    for (int paragraph = 1; paragraph <= 400'000; ++paragraph)
        paragraphs << QStringLiteral("Frase %1 do livro. Outra frase, a segunda.\n").arg(paragraph);
    const qsizetype before = orca_->spoken().size();
    start({writeFile("livro.txt", paragraphs), "99"}, {"LORVIK_LIVRO=1"});
    QVERIFY(orca_->waitForSpeech("livro.txt", before));
    // The book comes in for a few seconds: its conversion is still going as Orca speaks.
    QVERIFY2(program_->waitForErrorLines("Speak \"Outra frase, a segunda.\"", 1),
             qPrintable(speechLog().join(u'\n')));
    QTest::qWait(4000);
    QVERIFY(spokenLines() > 10); // Lorvik read on all the while
    const QStringList said = orca_->spoken().mid(before);
    QCOMPARE(said.filter(QStringLiteral("linha")).size(), 1);
    QVERIFY2(said.filter(QStringLiteral("Outra frase")).isEmpty(), qPrintable(said.join(u'\n')));
    QVERIFY2(said.filter(QRegularExpression(QStringLiteral("Frase [2-9]"))).isEmpty(),
             qPrintable(said.join(u'\n')));
}

void TestOrca::keysReachLorvik()
{
    // Long lines at the slowest speed: the first is still being read when the keys come.
    const QStringList lines{
        "Uma linha longa que leva muitos segundos para ser lida em voz alta do inicio ao fim.",
        "Outra linha que a tecla mais do teclado numerico salta sem ler.",
        "A linha que Enter le depois do salto."};
    start({writeFile("teclas.txt", lines), "0"});
    QVERIFY(orca_->waitForSpeech("teclas.txt"));
    QVERIFY(program_->waitForErrorLines("Speak", 1));

    // Num Lock on: the keypad is Lorvik's, and Orca is never offered its keys. Enter pauses the
    // first line, "+" goes one line on, Enter reads the line after the skipped one, and two
    // digits set a speed.
    const qsizetype offeredBefore =
        orca_->keyEventsSeen("KP_Add") + orca_->keyEventsSeen("KP_Enter");
    QVERIFY(desktop_.type({"Num_Lock", "KP_Enter", "KP_Add", "KP_Enter", "KP_9", "KP_8"}));
    QVERIFY2(program_->waitForErrorLines("SetSpeedLevel 98", 1, std::chrono::seconds(5)),
             qPrintable(speechLog().join(u'\n')));
    const QStringList expected{
        "SetSpeedLevel 0", "Speak \"" + lines[0] + '"', "StopSpeech", "StopSpeech",
        "StopSpeech",      "Speak \"" + lines[2] + '"', "StopSpeech", "SetSpeedLevel 98"};
    QCOMPARE(speechLog().mid(0, expected.size()), expected);
    QCOMPARE(orca_->keyEventsSeen("KP_Add") + orca_->keyEventsSeen("KP_Enter"), offeredBefore);

    // Num Lock off: the keypad's "+" is left to Qt, whose bridge offers it to Orca. (Whether
    // Orca then keeps it is Orca's: Qt hands it on to Lorvik when Orca has not answered in
    // 100 ms.)
    QVERIFY(desktop_.type({"space", "Num_Lock"})); // Space pauses, whatever Num Lock says
    QVERIFY(program_->waitForErrorLines("StopSpeech", 5, std::chrono::seconds(5)));
    const qsizetype offered = orca_->keyEventsSeen("KP_Add");
    QVERIFY(desktop_.type({"KP_Add"}));
    QVERIFY(QTest::qWaitFor([&] { return orca_->keyEventsSeen("KP_Add") > offered; }, 5000));

    // Esc reaches Lorvik with Orca running: the window closes. The key is let go once Lorvik
    // has ended: Qt 6.4's bridge loses the copy of a key it is still offering to the screen
    // reader when the program ends, which the sanitized run reports as a leak.
    QVERIFY(desktop_.type({"Escape:press"}));
    QVERIFY(program_->waitForEnd(std::chrono::seconds(10)));
    QVERIFY(desktop_.type({"Escape:release"}));
    program_.reset();
}

// A command key whose character begins a line (a list item's "-", a numbered paragraph's digit,
// an indented line's Space, "/") leaves the list where it is: Orca says no line over the
// reading. A letter that is no command still moves the list, and Orca says where it went.
void TestOrca::commandKeysMakeOrcaSayNoLine()
{
    const QStringList lines{"Um texto que a voz le devagar, do comeco ao fim, sem pressa.",
                            "- item um do mar",
                            "5 paragrafo cinco",
                            "3 paragrafo tres",
                            "  linha recuada",
                            "/ barra no comeco",
                            "sete mares"};
    start({writeFile("itens.txt", lines), "0"});
    QVERIFY(orca_->waitForSpeech("itens.txt"));
    QVERIFY(program_->waitForErrorLines("Speak", 1));
    QTest::qWait(500); // what the window's opening makes Orca say

    const qsizetype before = orca_->spoken().size();
    QVERIFY(desktop_.type(
        {"Num_Lock", "KP_Subtract", "KP_Enter", "KP_5", "KP_3", "space", "KP_Divide", "Num_Lock"}));
    QVERIFY(program_->waitForErrorLines("Speed <- ", 1, std::chrono::seconds(5)));
    QTest::qWait(500);
    const QStringList said = orca_->spoken().mid(before);
    for (const QString& line : lines.mid(1))
        QVERIFY2(!said.join(u'\n').contains(line), qPrintable(said.join(u'\n')));

    const qsizetype beforeLetter = orca_->spoken().size();
    QVERIFY(desktop_.type({"s"}));
    QVERIFY2(orca_->waitForSpeech(lines[6], beforeLetter), qPrintable(orca_->spoken().join('\n')));
}

// Space is held by Qt's bridge until Orca answers; the keypad keys typed right after it wait
// for it. Space pauses, then 5 and 3 set level 53 and read on: in the other order the reading
// would end paused.
void TestOrca::keysKeepTheirOrder()
{
    start({writeFile("ordem.txt", {"Primeira linha, lida devagar do comeco ao fim.",
                                   "Segunda linha.", "Terceira linha."}),
           "0"});
    QVERIFY(orca_->waitForSpeech("ordem.txt"));
    QVERIFY(program_->waitForErrorLines("Speak", 1));
    QVERIFY(desktop_.type({"Num_Lock"}));

    QVERIFY(desktop_.typeAtOnce({"space", "KP_5", "KP_3"}));
    QVERIFY(program_->waitForErrorLines("SetSpeedLevel 53", 1, std::chrono::seconds(5)));
    QTest::qWait(500);
    QVERIFY(desktop_.type({"Num_Lock"}));
    const QStringList log = speechLog();
    const QStringList expected{"StopSpeech", "StopSpeech", "SetSpeedLevel 53",
                               "HasTextsPending -> false", "Speak \"Segunda linha.\""};
    QVERIFY2(log.mid(log.indexOf("StopSpeech"), expected.size()) == expected,
             qPrintable(log.join(u'\n')));
}

// Keys typed as a box opens never reach the list behind it: "*", "-" and Enter open the
// index error's box, and the Enter typed right after does not read on behind it.
void TestOrca::keysTypedAsABoxOpensStayOffTheList()
{
    start({writeFile("caixa.txt", {"Uma linha lida devagar, do comeco ao fim, sem pressa alguma.",
                                   "Outra linha."}),
           "0"},
          {"LORVIK_PROBE_BOXES=hold"});
    QVERIFY(orca_->waitForSpeech("caixa.txt"));
    QVERIFY(program_->waitForErrorLines("Speak", 1));
    QVERIFY(desktop_.type({"Num_Lock"}));

    QVERIFY(desktop_.typeAtOnce({"KP_Multiply", "KP_Subtract", "KP_Enter", "KP_Enter"}));
    QVERIFY(program_->waitForReport("box"));
    QTest::qWait(1500);
    QVERIFY(desktop_.type({"Num_Lock"}));
    QCOMPARE(program_->reportsMatching("box").size(), size_t(1));
    QCOMPARE(speechLog().count("StopSpeech"), 3);
}

// The F-keys and Ctrl with the arrows and Page keys reach Lorvik, Num Lock on and off, and
// Orca, which binds none of them in a list, says nothing for them: neither the key's name (it
// is never offered them) nor a line the list moved to.
void TestOrca::readerKeysTypingNoCharacterMakeOrcaSayNothing()
{
    start({writeFile("capitulos.txt",
                     {"Capitulo 1", "", "Um paragrafo que a voz le devagar, do comeco ao fim.", "",
                      "Outro paragrafo.", "", "Capitulo 2", "", "O ultimo paragrafo."}),
           "0"});
    QVERIFY(orca_->waitForSpeech("capitulos.txt"));
    QVERIFY(program_->waitForErrorLines("Speak", 1));
    QTest::qWait(500); // what the window's opening makes Orca say
    const auto ctrl = [](const QString& key) {
        return QStringList{"Control_L:press", key, "Control_L:release"};
    };
    const QStringList moves = QStringList{"F6", "F5", "F8", "F7"} + ctrl("Down") + ctrl("Up") +
                              ctrl("Next") + ctrl("Prior");
    for (const bool numLockOn : {true, false}) {
        const qsizetype before = orca_->spoken().size();
        const qsizetype stopsBefore = speechLog().count("StopSpeech");
        if (numLockOn)
            QVERIFY(desktop_.type({"Num_Lock"}));
        QVERIFY(desktop_.type(moves + QStringList{"F3", "F2", "F9", "F9", "F1"}));
        if (numLockOn)
            QVERIFY(desktop_.type({"Num_Lock"}));
        // Eight moves and F3 each stop the voice.
        QVERIFY2(QTest::qWaitFor([&] { return speechLog().count("StopSpeech") >= stopsBefore + 9; },
                                 10000),
                 qPrintable(speechLog().join(u'\n')));
        QTest::qWait(500);
        // Orca echoes the keys it is offered: Num Lock, and Ctrl as it goes down (its key
        // echo of modifiers), which stays Orca's, its key for silencing itself. Nothing else.
        QStringList said = orca_->spoken().mid(before);
        said.removeIf([](const QString& utterance) {
            return utterance.startsWith(QLatin1String("num lock")) ||
                   utterance.startsWith(QLatin1String("left control"));
        });
        QVERIFY2(said.isEmpty(), qPrintable(said.join(u'\n')));
    }
}

void TestOrca::readsTheBox()
{
    const qsizetype before = orca_->spoken().size();
    start({}, {"LORVIK_PROBE_BOXES=hold"});
    QVERIFY2(orca_->waitForSpeech(UsageText, before), qPrintable(orca_->spoken().join('\n')));
    QVERIFY(program_->type("return"));
    QVERIFY(program_->waitForEnd());
    program_.reset();
}

QTEST_GUILESS_MAIN(TestOrca)
#include "tst_orca.moc"
