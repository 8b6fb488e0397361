// The built program reading in a text terminal: a real pseudo-terminal, the real voice on the
// tests' sound server. What the listener types and hears and what the terminal shows, boxes
// and pastes among the keys, and a sound server lost while it reads.

#include "classlib/application.h"
#include "madelocales.h"
#include "posix/filedescriptor.h"
#include "programrun.h"
#include "soundserver.h"
#include "speechlog.h"
#include "terminal/terminalboxes.h"
#include "terminal/terminalfrontend.h"
#include "terminalreading.h"
#include "terminalrun.h"
#include "textfiles.h"

#include <QKeyEvent>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <pty.h>
#include <unistd.h>

using namespace terminalreading;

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
    void keysOfASingleByteTerminal();
    void lostSoundServerIsShownAndReadingGoesOn();

private:
    QString longText() { return terminalreading::longText(files_); }

    TextFiles files_;
    testsupport::MadeLocales locales_;
};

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

// A terminal of a locale of a single-byte set (Latin-1) writes the keys in that set, and may
// send a sequence with its one-byte introducer (0x9B for Esc [): F6 is F6 there, not the digits
// in its sequence, though the program's own character type is UTF-8.
void TestTerminal::keysOfASingleByteTerminal()
{
    const QString latin1 = QStringLiteral("pt_BR.ISO-8859-1");
    if (!locales_.make(latin1))
        QSKIP("localedef cannot make a Latin-1 locale (Debian's locales package)");
    TerminalRun lorvik(ProgramRun::programPath(), {longText()},
                       InTerminal + locales_.environmentFor(latin1));
    QVERIFY(lorvik.waitForErrorLines("Speak", 1));
    const qsizetype before = lorvik.errorLinesOf(testsupport::speechCategory).size();
    lorvik.type("\x9b"
                "17~");    // F6: the next paragraph, a line in this text
    lorvik.type("\x1bOR"); // F3: read from there
    QVERIFY2(QTest::qWaitFor([&] {
                 return logMatches(lorvik.errorLinesOf(testsupport::speechCategory), before,
                                   {"StopSpeech", "StopSpeech", speak(1)});
             }),
             qPrintable(lorvik.errorLinesOf(testsupport::speechCategory).mid(before).join('\n')));
    lorvik.type("\x1b");
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.exitCode(), 0);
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
