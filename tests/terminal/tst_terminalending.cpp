// The built program ending in a text terminal: a message shown and spoken before it ends, and
// the terminal given back as it was however it ends (a key, a signal, a stop and a resumption,
// a crash); a signal that ends the reading keeps the place.

#include "accessibilitybus.h"
#include "programrun.h"
#include "terminalreading.h"
#include "terminalrun.h"
#include "textfiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

using namespace terminalreading;

class TestTerminalEnding : public QObject {
    Q_OBJECT

private slots:
    void endsWithMessage_data();
    void endsWithMessage();
    void terminalIsGivenBack_data();
    void terminalIsGivenBack();
    void stackOverflowGivesTheTerminalBack();
    void placeKeptWhenASignalEndsTheReading_data();
    void placeKeptWhenASignalEndsTheReading();

private:
    QString longText() { return terminalreading::longText(files_); }

    TextFiles files_;
};

void TestTerminalEnding::endsWithMessage_data()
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

void TestTerminalEnding::endsWithMessage()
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

void TestTerminalEnding::terminalIsGivenBack_data()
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

void TestTerminalEnding::terminalIsGivenBack()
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

void TestTerminalEnding::stackOverflowGivesTheTerminalBack()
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

// SIGTERM and SIGHUP (the terminal hung up) close the window first, which keeps the place; the
// decimal key, as the main keyboard types it, brings it back in the next run.
void TestTerminalEnding::placeKeptWhenASignalEndsTheReading_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestTerminalEnding::placeKeptWhenASignalEndsTheReading()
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

QTEST_MAIN(TestTerminalEnding)
#include "tst_terminalending.moc"
