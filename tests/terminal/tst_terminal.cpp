// The built program reading in a text terminal: a real pseudo-terminal, the real voice on the
// tests' sound server. What the listener types and hears, what the terminal shows, and the
// terminal given back as it was however the program ends.

#include "accessibilitybus.h"
#include "classlib/application.h"
#include "posix/filedescriptor.h"
#include "programrun.h"
#include "soundserver.h"
#include "speechlog.h"
#include "terminal/terminalboxes.h"
#include "terminal/terminalfrontend.h"
#include "terminalrun.h"
#include "textfiles.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <pty.h>
#include <unistd.h>

namespace {

// No display: the program reads in the terminal. Its calls on the speech component are
// logged to standard error, which goes to a file.
const QStringList InTerminal =
    QStringList{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TERM=xterm"} +
    testsupport::speechLogEnvironment();

// Lines long enough to be cut by a key before they end.
const QStringList LongLines{
    "Esta primeira linha e comprida o bastante para ser cortada no meio por uma tecla do "
    "ouvinte, que decide quando parar.",
    "A segunda linha tambem e longa, para que cada tecla a encontre ainda sendo lida pela voz "
    "do programa.",
    "A terceira linha fecha o texto de prova com mais algumas palavras faladas devagar."};

QString speak(int line)
{
    return QStringLiteral("Speak \"%1\"").arg(LongLines[line]);
}

// The log's new lines after `from` match these, where # stands for a number.
bool logMatches(const QStringList& log, qsizetype from, const QStringList& expected)
{
    if (log.size() - from != expected.size())
        return false;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QString pattern = QRegularExpression::escape(expected[i]).replace("\\#", "\\d+");
        if (!QRegularExpression(QRegularExpression::anchoredPattern(pattern))
                 .match(log[from + i])
                 .hasMatch())
            return false;
    }
    return true;
}

} // namespace

class TestTerminal : public QObject {
    Q_OBJECT

private slots:
    void readsToTheEndShowingNothing_data();
    void readsToTheEndShowingNothing();
    void nothingOfQtsOwnOnTheTerminal_data();
    void nothingOfQtsOwnOnTheTerminal();
    void keysSteerTheReading();
    void errorIsShownAndTakesItsKey();
    void keysReadAtOnceKeepTheirOrderAcrossABox();
    void boxOpenedAsAnotherIsAnsweredTakesTheKeys();
    void pasteIsTakenAndTheKeysAfterItWork();
    void endsWithMessage_data();
    void endsWithMessage();
    void terminalIsGivenBack_data();
    void terminalIsGivenBack();
    void stackOverflowGivesTheTerminalBack();
    void placeKeptWhenASignalEndsTheReading_data();
    void placeKeptWhenASignalEndsTheReading();
    void lostSoundServerIsShownAndReadingGoesOn();

private:
    QString longText();

    TextFiles files_;
};

QString TestTerminal::longText()
{
    return files_.write(LongLines.join('\n').toUtf8() + '\n');
}

void TestTerminal::readsToTheEndShowingNothing_data()
{
    QTest::addColumn<QStringList>("display");
    QTest::newRow("no display named") << QStringList{};
    QTest::newRow("a display that cannot be opened") << QStringList{"DISPLAY=:87"};
}

void TestTerminal::readsToTheEndShowingNothing()
{
    QFETCH(QStringList, display);
    const QString text = files_.write("Primeira linha.\n\nSegunda linha.\r\n\r\nTerceira.");
    TerminalRun lorvik(ProgramRun::programPath(), {text, "60"}, InTerminal + display);

    QVERIFY(lorvik.waitForErrorLines("TextDataDone", 3));
    QCOMPARE(lorvik.errorLinesOf(testsupport::speechCategory),
             QStringList({"SetSpeedLevel 60", "Speak \"Primeira linha.\"", "TextDataDone",
                          "Speak \"Segunda linha.\"", "TextDataDone", "Speak \"Terceira.\"",
                          "TextDataDone"}));
    QCOMPARE(lorvik.screen(), QString()); // a console screen reader has nothing to read

    lorvik.type("\x1b");
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.exitCode(), 0);
    QCOMPARE(lorvik.screen(), QString());
    QCOMPARE(lorvik.settings(), lorvik.settingsAtStart());
}

void TestTerminal::nothingOfQtsOwnOnTheTerminal_data()
{
    QTest::addColumn<QStringList>("environment");
    // Qt warns that it makes a runtime folder of its own.
    QTest::newRow("no XDG_RUNTIME_DIR") << QStringList{"XDG_RUNTIME_DIR"};
    // Qt says it cannot reach the display, and falls back on the terminal.
    QTest::newRow("no XDG_RUNTIME_DIR, a display that cannot be opened")
        << QStringList{"XDG_RUNTIME_DIR", "DISPLAY=:87"};
}

// Standard error left on the terminal, as a console login leaves it: only what the listener
// asked for (the reader's calls, by its logging rule) reaches the screen, never Qt's own
// warnings, which a console screen reader would read over the voice.
void TestTerminal::nothingOfQtsOwnOnTheTerminal()
{
    QFETCH(QStringList, environment);
    const QString text = files_.write("Primeira linha.\nSegunda.");
    TerminalRun lorvik(ProgramRun::programPath(), {text, "99"}, InTerminal + environment,
                       TerminalRun::Errors::ToTerminal);

    QVERIFY(lorvik.waitForScreen("lorvik.speech: Speak \"Segunda.\""));
    QVERIFY(QTest::qWaitFor([&] { return lorvik.screen().count("TextDataDone") == 2; }));
    QStringList shown = lorvik.screen().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(shown,
             (QStringList{"lorvik.speech: SetSpeedLevel 99",
                          "lorvik.speech: Speak \"Primeira linha.\"", "lorvik.speech: TextDataDone",
                          "lorvik.speech: Speak \"Segunda.\"", "lorvik.speech: TextDataDone"}));

    lorvik.type("\x1b");
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.exitCode(), 0);
}

void TestTerminal::keysSteerTheReading()
{
    TerminalRun lorvik(ProgramRun::programPath(), {longText()}, InTerminal);
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));
    QCOMPARE(lorvik.errorLinesOf(testsupport::speechCategory),
             QStringList({"SetSpeedLevel 7", speak(0)}));

    struct Step {
        QByteArray typed;
        QStringList calls; // the new calls on the speech component
    };
    const std::vector<Step> steps{
        {" ", {"StopSpeech"}},
        // A letter, an arrow, F4 and Alt-x: nothing, and no Esc taken from their sequences.
        {"a\x1b[A\x1bOS\x1bx", {}},
        {"\n", {"StopSpeech", speak(1)}}, // the keypad's Enter as tmux sends it
        {"-", {"StopSpeech"}},
        {"\r", {"StopSpeech", speak(1)}}, // the line cut short, again
        {"+", {"StopSpeech"}},
        {"\r", {"StopSpeech"}}, // the last line skipped: nothing left to read
        {"*", {"StopSpeech"}},
        // By paragraph (a line each, in a text without empty lines): F6 to the next; F3 reads
        // from there, the terminal having no list to choose a line in; Ctrl+Up back to the
        // start of the one being read.
        {"\x1b[17~", {"StopSpeech"}},
        {"\x1bOR", {"StopSpeech", speak(1)}},
        {"\x1b[1;5A", {"StopSpeech"}},
        {"*", {"StopSpeech"}},
        {"4", {"StopSpeech"}},
        {"2", {"SetSpeedLevel 42", "HasTextsPending -> false", speak(0)}},
        {"/",
         {"StopSpeech", "Speed -> #", "MaxSpeed -> #", "Speed -> #", "MaxSpeed -> #",
          "Speed <- #"}},
    };
    for (const Step& step : steps) {
        const qsizetype before = lorvik.errorLinesOf(testsupport::speechCategory).size();
        lorvik.type(step.typed);
        if (step.calls.isEmpty())
            QTest::qWait(500); // well past the wait that tells Esc from a sequence
        QVERIFY2(
            QTest::qWaitFor([&] {
                return logMatches(lorvik.errorLinesOf(testsupport::speechCategory), before,
                                  step.calls);
            }),
            qPrintable(step.typed.toPercentEncoding() + " gave:\n" +
                       lorvik.errorLinesOf(testsupport::speechCategory).mid(before).join('\n')));
        QVERIFY(!lorvik.waitForEnd(0));
    }

    lorvik.type("\x1b");
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.exitCode(), 0);
    QCOMPARE(lorvik.screen(), QString());
}

void TestTerminal::errorIsShownAndTakesItsKey()
{
    TerminalRun lorvik(ProgramRun::programPath(), {longText()}, InTerminal);
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));
    lorvik.type(" *-"); // paused, back to the top and one line before it
    QVERIFY(lorvik.waitForErrorLines("StopSpeech", 3));

    const QString error = QStringLiteral("List index out of bounds (-1)");
    lorvik.type("\r");
    QVERIFY(lorvik.waitForScreen(error));
    QVERIFY(lorvik.waitForErrorLines("SpeakMessage \"" + error + "\"", 1)); // read aloud

    // While it waits, keys go to it: "+" only silences its reading.
    lorvik.type("+");
    QVERIFY(lorvik.waitForErrorLines("StopMessage", 1));
    QTest::qWait(200);
    QCOMPARE(lorvik.errorLinesOf(testsupport::speechCategory).count("StopSpeech"), 4);

    lorvik.type("\n"); // answers it; then the keys steer the reading again
    lorvik.type("+");
    QVERIFY(lorvik.waitForErrorLines("StopSpeech", 5));
    lorvik.type("\r");
    QVERIFY(lorvik.waitForErrorLines(speak(0), 2));
    QCOMPARE(lorvik.screen(), error + '\n');

    lorvik.type("\x1b");
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.exitCode(), 0);
    QCOMPARE(lorvik.settings(), lorvik.settingsAtStart());
}

// A paste, or a slow link, brings several keys in one read: the key that opens a box, the one
// that answers it and those after it must still be taken in the order typed.
void TestTerminal::keysReadAtOnceKeepTheirOrderAcrossABox()
{
    TerminalRun lorvik(ProgramRun::programPath(), {longText()}, InTerminal);
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));
    lorvik.type(" *-");
    QVERIFY(lorvik.waitForErrorLines("StopSpeech", 3));

    lorvik.type("\r\n+\r"); // opens the box, answers it, pauses, reads the first line again
    QVERIFY(lorvik.waitForErrorLines(speak(0), 2));
    QCOMPARE(lorvik.screen(), QStringLiteral("List index out of bounds (-1)\n"));

    lorvik.type("\x1b");
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.exitCode(), 0);
}

// A box that opens in the same pass as another is answered (here from the very key that
// answers it, as it is let go) takes the keys typed after, in the program's own process with a
// pseudo-terminal as its standard input.
void TestTerminal::boxOpenedAsAnotherIsAnsweredTakesTheKeys()
{
    int terminalEnd = -1;
    int inputEnd = -1;
    QVERIFY(openpty(&terminalEnd, &inputEnd, nullptr, nullptr, nullptr) == 0);
    const posix::FileDescriptor terminal(terminalEnd);
    const posix::FileDescriptor input(inputEnd);
    const posix::FileDescriptor savedInput(dup(STDIN_FILENO));
    dup2(input.get(), STDIN_FILENO);
    const auto restoreInput = qScopeGuard([&] { dup2(savedInput.get(), STDIN_FILENO); });

    classlib::Application application({"lorvik"});
    terminal::TerminalFrontEnd frontEnd(application);
    QStringList answered;
    bool secondOpened = false;
    class SecondBox : public QObject {
    public:
        std::function<void()> open;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::KeyRelease &&
                qobject_cast<terminal::TerminalBoxes*>(watched))
                open();
            return false;
        }
    } secondBox;
    secondBox.open = [&] {
        if (std::exchange(secondOpened, true))
            return;
        application.showMessage("segunda");
        answered << "segunda";
    };
    qApp->installEventFilter(&secondBox);
    // Should the second box never take its key, Ctrl-C answers every box, so that the test
    // fails rather than hangs.
    bool rescued = false;
    QTimer::singleShot(10000, &secondBox, [&] {
        rescued = true;
        ::raise(SIGINT);
    });
    QTimer::singleShot(0, [&] {
        application.showMessage("primeira");
        answered << "primeira";
    });
    // Typed while the first box waits: one Enter answers it, the other the second box.
    QTimer::singleShot(300, [&] { QCOMPARE(::write(terminal.get(), "\r\r", 2), 2); });
    QTRY_COMPARE_WITH_TIMEOUT(answered, QStringList({"segunda", "primeira"}), 20000);
    QVERIFY2(!rescued, "the second box never took its key");
}

// A paste of ordinary text whose UTF-8 characters hold the bytes 0x90, 0x9B and 0x9D, which
// taken one by one would open escape sequences that never end, with a stray sequence no key
// sends: every byte is taken and the key after them is answered.
void TestTerminal::pasteIsTakenAndTheKeysAfterItWork()
{
    TerminalRun lorvik(ProgramRun::programPath(), {longText()}, InTerminal);
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));

    const QByteArray text =
        QStringLiteral("\u201cAspas\u201d \u041b\u041d\u0410 \u0434\u043e\u043c "
                       "\u4e2d\u6587\u5b57. ")
            .toUtf8();
    lorvik.type(text.repeated(3072 / text.size() + 1) + "\x1b[ A");
    lorvik.type("\x1b");
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.exitCode(), 0);
    QCOMPARE(lorvik.settings(), lorvik.settingsAtStart());
    QCOMPARE(lorvik.screen(), QString());
}

void TestTerminal::endsWithMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("spoken"); // as the voice is given it
    QTest::addColumn<bool>("desktopScreenReader");
    QTest::addColumn<bool>("fromMenu"); // started as the desktop entry starts it
    const QString usage = QStringLiteral("Use lorvik nomeArq [velocidade]");
    const QString invalid = QStringLiteral("Arquivo invalido");
    const QString invalidSaid = QStringLiteral("Arquivo inválido");
    QTest::newRow("no argument") << QStringList{} << usage << usage << false << false;
    // The desktop entry's mark asks for a file in a window only: a terminal shows the usage.
    QTest::newRow("no argument, the desktop entry's mark")
        << QStringList{} << usage << usage << false << true;
    QTest::newRow("missing file") << QStringList{files_.pathOf("nada.txt")} << invalid
                                  << invalidSaid << false << false;
    // A console or SSH login on the bus of a desktop where the user runs Orca, which cannot
    // read a console: the box is read all the same.
    QTest::newRow("missing file, a screen reader on the desktop")
        << QStringList{files_.pathOf("nada.txt")} << invalid << invalidSaid << true << false;
}

void TestTerminal::endsWithMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(QString, spoken);
    QFETCH(bool, desktopScreenReader);
    QFETCH(bool, fromMenu);
    AccessibilityBus desktop;
    QStringList environment = InTerminal;
    if (fromMenu)
        environment << "LORVIK_ESCOLHER=1";
    if (desktopScreenReader) {
        QVERIFY(desktop.start());
        QVERIFY(desktop.setScreenReaderEnabled(true));
        environment << "DBUS_SESSION_BUS_ADDRESS=" + desktop.address();
    }
    TerminalRun lorvik(ProgramRun::programPath(), arguments, environment);

    QVERIFY(lorvik.waitForScreen(message));
    QVERIFY(lorvik.waitForErrorLines("SpeakMessage \"" + spoken + "\"", 1));
    QVERIFY(!lorvik.waitForEnd(300)); // it waits for its key

    lorvik.type("\r");
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.exitCode(), 0);
    QCOMPARE(lorvik.screen(), message + '\n');       // once, on a line of its own
    QVERIFY(!lorvik.errorLines().contains(message)); // not on standard error too
    QCOMPARE(lorvik.settings(), lorvik.settingsAtStart());
}

void TestTerminal::terminalIsGivenBack_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<int>("signalSent");
    QTest::addColumn<int>("endingSignal"); // 0: exit code 0

    QTest::newRow("Esc") << QByteArray("\x1b") << 0 << 0;
    QTest::newRow("Ctrl-C") << QByteArray("\x03") << 0 << 0;
    QTest::newRow("Ctrl-\\") << QByteArray("\x1c") << 0 << SIGQUIT;
    QTest::newRow("SIGTERM") << QByteArray() << SIGTERM << SIGTERM;
    QTest::newRow("SIGHUP") << QByteArray() << SIGHUP << SIGHUP;
    QTest::newRow("a crash (abort)") << QByteArray() << SIGABRT << SIGABRT;
    QTest::newRow("Ctrl-Z, fg, then Esc") << QByteArray("\x1a") << 0 << 0;
    for (const int signal : {SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGTRAP, SIGSYS, SIGVTALRM})
        QTest::addRow("%s", sigabbrev_np(signal)) << QByteArray() << signal << signal;
    QTest::newRow("a real-time signal") << QByteArray() << SIGRTMIN + 3 << SIGRTMIN + 3;
    // A write that cannot be done fails where it is made: the reading goes on, and Esc ends it.
    QTest::newRow("SIGPIPE, then Esc") << QByteArray() << SIGPIPE << 0;
    QTest::newRow("SIGXFSZ, then Esc") << QByteArray() << SIGXFSZ << 0;
    // What the kernel sends when another program opens the text for writing while it is held.
    QTest::newRow("SIGIO, then Esc") << QByteArray() << SIGIO << 0;
}

void TestTerminal::terminalIsGivenBack()
{
    QFETCH(QByteArray, typed);
    QFETCH(int, signalSent);
    QFETCH(int, endingSignal);
    TerminalRun lorvik(ProgramRun::programPath(), {longText()}, InTerminal);
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));
    QVERIFY(lorvik.settings() != lorvik.settingsAtStart()); // single keys while it reads

    if (signalSent)
        ::kill(lorvik.pid(), signalSent);
    else
        lorvik.type(typed);
    if (signalSent && !endingSignal) {
        QVERIFY(!lorvik.waitForEnd(300));
        lorvik.type("\x1b");
    }
    if (typed == "\x1a") {
        QVERIFY(lorvik.waitUntilStopped());
        QCOMPARE(lorvik.settings(), lorvik.settingsAtStart());
        ::kill(lorvik.pid(), SIGCONT); // as the shell's fg does
        QTRY_VERIFY(lorvik.settings() != lorvik.settingsAtStart());
        lorvik.type("\x1b");
    }

    QVERIFY(lorvik.waitForEnd());
    if (endingSignal)
        QCOMPARE(lorvik.killedBySignal(), endingSignal);
    else
        QCOMPARE(lorvik.exitCode(), 0);
    QCOMPARE(lorvik.settings(), lorvik.settingsAtStart());
}

// SIGTERM and SIGHUP (the terminal hung up) close the window first, which keeps the place; the
// decimal key, as the main keyboard types it, brings it back in the next run.
void TestTerminal::placeKeptWhenASignalEndsTheReading_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestTerminal::placeKeptWhenASignalEndsTheReading()
{
    QFETCH(int, signalNumber);
    const QString text = files_.write("um\ndois\ntres\nquatro\ncinco\n");
    const QTemporaryDir state;
    const QStringList remembering{"XDG_STATE_HOME=" + state.path(), "LORVIK_LEMBRAR=1"};
    {
        TerminalRun lorvik(ProgramRun::programPath(), {text}, InTerminal + remembering);
        QVERIFY(lorvik.waitForErrorLines("Speak", 1));
        lorvik.type("*+++"); // from the top, whether or not the first line is done by now
        QVERIFY(lorvik.waitForErrorLines("StopSpeech", 4));
        ::kill(lorvik.pid(), signalNumber);
        QVERIFY(lorvik.waitForEnd());
        QCOMPARE(lorvik.killedBySignal(), signalNumber);
        QCOMPARE(lorvik.settings(), lorvik.settingsAtStart());
    }

    TerminalRun lorvik(ProgramRun::programPath(), {text}, InTerminal + remembering);
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));
    lorvik.type(",\r");
    QVERIFY(lorvik.waitForErrorLines("Speak \"quatro\"", 1));
    lorvik.type("\x1b");
    QVERIFY(lorvik.waitForEnd());
}

void TestTerminal::stackOverflowGivesTheTerminalBack()
{
    // Under AddressSanitizer, the crash is left to the program's own handler, as without it.
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    TerminalRun overflow(QStringLiteral(STACK_OVERFLOW_PROGRAM), {},
                         {"ASAN_OPTIONS=" + asan + (asan.isEmpty() ? "" : ":") + "handle_segv=0"});
    QVERIFY(overflow.waitForEnd());
    QCOMPARE(overflow.screen(), QStringLiteral("ready\n")); // it had taken the terminal
    QCOMPARE(overflow.killedBySignal(), SIGSEGV);
    QCOMPARE(overflow.settings(), overflow.settingsAtStart());
}

void TestTerminal::lostSoundServerIsShownAndReadingGoesOn()
{
    SoundServer sound;
    QVERIFY(sound.start());
    TerminalRun lorvik(ProgramRun::programPath(), {longText()},
                       InTerminal + QStringList{"PULSE_SERVER=" + sound.address()});
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));
    QVERIFY(QTest::qWaitFor([&] { return sound.playingStreams() == 1; }));

    sound.stop();
    QVERIFY(lorvik.waitForScreen("Servidor de som desconectado"));
    QVERIFY(lorvik.settings() != lorvik.settingsAtStart()); // still reading keys for the box
    QVERIFY(sound.start());
    lorvik.type("\r\r"); // answers the box, then reads the cut line again
    QVERIFY(lorvik.waitForErrorLines(speak(0), 2));

    lorvik.type("\x1b");
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.exitCode(), 0);
    QCOMPARE(lorvik.settings(), lorvik.settingsAtStart());
}

QTEST_MAIN(TestTerminal)
#include "tst_terminal.moc"
