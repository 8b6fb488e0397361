// The built program when the world changes under it: the sound server goes away and comes
// back, is not there at start, or the file is changed, deleted or cut short while it is being
// read. Whatever happens, every line is heard once the listener goes on, and nothing ends the
// program but the listener.

#include "programrun.h"
#include "sinkmonitor.h"
#include "soundserver.h"
#include "speechlog.h"
#include "textfiles.h"

#include "text/mappedtext.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// The speech log, and the sound server to speak on.
ProgramRun::Setup speechLoggedOn(const SoundServer& sound, const QStringList& more = {})
{
    return {.environment = testsupport::speechLogEnvironment() +
                           QStringList{"PULSE_SERVER=" + sound.address()} + more};
}

// How long the kernel lets a program that opens a file for writing wait for the file's read
// lease (/proc/sys/fs/lease-break-time), shortened for a while and put back as it was when
// this goes, whatever happened meanwhile.
class ShortLeaseBreak {
public:
    static constexpr auto Setting = "/proc/sys/fs/lease-break-time";

    // Nothing when the setting cannot be read or written (not root, or /proc/sys read-only).
    static std::optional<int> current()
    {
        QFile setting(QString::fromLatin1(Setting));
        if (!setting.open(QIODevice::ReadWrite))
            return std::nullopt;
        bool read = false;
        const int seconds = setting.readAll().trimmed().toInt(&read);
        return read ? std::optional<int>(seconds) : std::nullopt;
    }

    // 0 would let a writer wait for ever: the least is a second.
    explicit ShortLeaseBreak(int usual)
        : usual_(usual)
    {
        set(1);
    }
    ~ShortLeaseBreak() { set(usual_); }
    ShortLeaseBreak(const ShortLeaseBreak&) = delete;
    ShortLeaseBreak& operator=(const ShortLeaseBreak&) = delete;

private:
    static void set(int seconds)
    {
        QFile setting(QString::fromLatin1(Setting));
        if (!setting.open(QIODevice::WriteOnly) || setting.write(QByteArray::number(seconds)) < 0)
            qFatal("cannot write %s: %s", Setting, qPrintable(setting.errorString()));
    }

    int usual_;
};

// A text of `megabytes` MiB, written a piece at a time: its first line, then the same line
// over and over.
void writeLargeText(const QString& path, const QByteArray& firstLine, int megabytes)
{
    QByteArray piece;
    while (piece.size() < (1 << 20))
        piece += "Uma linha igual a todas as outras, que enche o arquivo.\n";
    piece.truncate(piece.lastIndexOf('\n') + 1);
    QFile file(path);
    bool written = file.open(QIODevice::WriteOnly) && file.write(firstLine + '\n') > 0;
    for (int i = 0; written && i < megabytes; ++i)
        written = file.write(piece) == piece.size();
    if (!written || !file.flush())
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
}

// Whether the reader maps a file of that size there, as it would under its usual lease break.
bool readerMaps(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    posix::FileDescriptor file(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    text::ReadLease lease;
    lease.take(file.get(), name);
    return text::MappedText::suits(file.get(), QFileInfo(path).size(), lease);
}

// Where a process has the file mapped, from /proc/PID/maps: the offset into the file of its
// first page still mapped, nothing when none is.
std::optional<qint64> firstMappedOffset(qint64 pid, const QString& path)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<qint64> first;
    // "start-end perms offset device inode path"
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && QFile::decodeName(fields.mid(5).join(' ')) == path) {
            const qint64 offset = fields[2].toLongLong(nullptr, 16);
            first = std::min(first.value_or(offset), offset);
        }
    }
    return first;
}

// The state of a process, from /proc/PID/stat ("pid (name) state ..."): 'T' when a signal
// stopped it, 'Z' once it has ended; 'Z' too when it is gone.
char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 'Z';
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state > 1 && state < line.size() ? line[state] : 'Z';
}

// Stops the reader as soon as it has begun to move the file's pages (its first pages are no
// longer mapped); false when the move was over by then.
bool stopInTheMiddleOfTheMove(qint64 pid, const QString& path)
{
    QElapsedTimer waited;
    waited.start();
    while (firstMappedOffset(pid, path).value_or(0) == 0 && processState(pid) != 'Z' &&
           waited.elapsed() < 20000)
        QThread::usleep(200);
    if (processState(pid) == 'Z' || ::kill(pid_t(pid), SIGSTOP) != 0 ||
        !QTest::qWaitFor([&] { return processState(pid) == 'T'; }))
        return false;
    return firstMappedOffset(pid, path).value_or(0) > 0;
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void lineCutByALostSoundServerIsReadAgainOnceItIsBack();
    void firstLineIsReadOnceTheSoundServerIsThere();
    void voiceLostWhileTheWindowIsBuiltIsToldAtTheFirstLine();
    void fileChangedAndDeletedWhileRead();
    void largeFileCutShortWhileTheReaderIsStopped();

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

// The voice is chosen while Qt and the window start: one espeak-ng lacks is told in the box of
// the first line, said in the voice that stands in for messages, and the reading waits.
void TestFaults::voiceLostWhileTheWindowIsBuiltIsToldAtTheFirstLine()
{
    SoundServer sound;
    QVERIFY(sound.start());
    const testsupport::SinkMonitor monitor("@DEFAULT_MONITOR@", qPrintable(sound.address()));
    const QString text = files_.write("Primeira linha.\nSegunda linha.\n");
    ProgramRun lorvik(
        {text}, speechLoggedOn(sound, {"LORVIK_VOICE=nenhuma-voz", "LORVIK_PROBE_BOXES=hold"}));

    QVERIFY(lorvik.waitForReport("box 3 lorvik|Voz desconhecida do espeak-ng: \"nenhuma-voz\""));
    QVERIFY2(QTest::qWaitFor([&] { return monitor.lastSound().has_value(); }, 10000),
             "the box was not heard");
    const QStringList calls = lorvik.speechLogFrom("SetSpeedLevel");
    QVERIFY2(calls.size() >= 3, qPrintable(calls.join('|')));
    QCOMPARE(calls.mid(0, 2), QStringList({"SetSpeedLevel 7", "Speak \"Primeira linha.\""}));
    QVERIFY2(calls.at(2).startsWith("SpeakMessage \"Voz desconhecida do espeak-ng"),
             qPrintable(calls.at(2)));
    QVERIFY(lorvik.type("return")); // answers the box
    QVERIFY(lorvik.waitForErrorLines("StopMessage", 1));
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

// A large file is read from its pages in the page cache while they are moved into the
// program's memory, and a program that opens the file for writing meanwhile waits. The kernel
// lets it wait only so long: a reader stopped (Ctrl-Z) in the middle of the move loses the
// pages still to move when the file is cut short, and finds them gone as it goes on.
void TestFaults::largeFileCutShortWhileTheReaderIsStopped()
{
    const std::optional<int> usualBreak = ShortLeaseBreak::current();
    if (!usualBreak)
        QSKIP(
            "the lease break time cannot be changed here (it needs root and a writable /proc/sys)");
    const QString firstLine = QStringLiteral("Este texto grande e lido desde o comeco.");
    const QString text = files_.pathOf("grande.txt");
    writeLargeText(text, firstLine.toUtf8(), 400);
    if (!readerMaps(text))
        QSKIP("the reader does not map large files in TMPDIR (its file system, or the lease "
              "break time)");

    SoundServer sound;
    QVERIFY(sound.start());
    // The move takes a few tens of milliseconds: on a busy machine it may be over before the
    // reader is stopped, and is then tried again.
    std::unique_ptr<ProgramRun> lorvik;
    QStringList lastErrors;
    for (int attempt = 0; attempt < 3 && !lorvik; ++attempt) {
        lorvik = std::make_unique<ProgramRun>(QStringList{text}, speechLoggedOn(sound));
        if (!stopInTheMiddleOfTheMove(lorvik->pid(), text)) {
            lastErrors = lorvik->errorLines();
            lorvik.reset();
        }
    }
    QVERIFY2(lorvik, qPrintable("the reader was never stopped in the middle of the move\n" +
                                lastErrors.join(u'\n')));
    const qint64 pid = lorvik->pid();

    {
        // The file is cut short once the lease break time is over.
        const ShortLeaseBreak shortBreak(*usualBreak);
        QCOMPARE(::truncate(QFile::encodeName(text).constData(), 0), 0);
    }
    QCOMPARE(::kill(pid_t(pid), SIGCONT), 0);

    // The move ends, and the file is let go.
    QVERIFY2(QTest::qWaitFor([&] { return !firstMappedOffset(pid, text); }, 10000),
             "the file is still mapped");
    QVERIFY2(!lorvik->waitForEnd(std::chrono::milliseconds(500)),
             qPrintable(QStringLiteral("the reader ended (%1, exit code %2)")
                            .arg(lorvik->process().exitStatus() == QProcess::CrashExit
                                     ? QStringLiteral("killed")
                                     : QStringLiteral("ended"))
                            .arg(lorvik->process().exitCode())));
    // The pages still to move were lost, and the reader says so in its log.
    QVERIFY2(lorvik->waitForErrorLines("lost pages", 1),
             qPrintable(lorvik->errorLines().join(u'\n')));
    QCOMPARE(lorvik->errorLinesOf(logging::text).size(), 1);
    // What had been moved reads as it was: back to the top, and the first line again.
    QVERIFY(lorvik->type("asterisk"));
    QVERIFY(lorvik->type("enter"));
    QVERIFY2(lorvik->waitForErrorLines("Speak \"" + firstLine + "\"", 2),
             qPrintable(lorvik->speechLog().join(u'\n')));
    QVERIFY(lorvik->type("escape"));
    QVERIFY(lorvik->waitForEnd());
    QCOMPARE(lorvik->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(lorvik->process().exitCode(), 0);
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
