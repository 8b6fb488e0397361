// The built program remembering where the listener stopped, from one run to the next, in a
// state folder of the test's own; and reading on untouched when it cannot.

#include "programrun.h"
#include "soundserver.h"
#include "speechlog.h"
#include "textfiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "places/fingerprint.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lines 0..7; line 2 is empty.
const QByteArray Text("um\ndois\n\ntres\nquatro\ncinco\nseis\nsete\n");
// From the top, whatever was being read: line 4, "quatro".
const QStringList ToLine4{"asterisk", "plus", "plus", "plus", "plus"};
const QString NoPlace = QStringLiteral("SpeakMessage \"Nenhum ponto lembrado\"");
const QString Changed = QStringLiteral("SpeakMessage \"O arquivo mudou desde a última leitura\"");

QStringList recordsIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

mode_t typeAt(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRemembering : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void placeComesBackInTheNextRun_data();
    void placeComesBackInTheNextRun();
    void placeKeptWhenASignalEndsTheProgram_data();
    void placeKeptWhenASignalEndsTheProgram();
    void keySaysWhyItDoesNothing_data();
    void keySaysWhyItDoesNothing();
    void failingStateLeavesTheReadingAlone_data();
    void failingStateLeavesTheReadingAlone();
    void turnedOffReadsAndWritesNothing();
    void oddEntryAtTheRecordsNameHoldsNothingUp_data();
    void oddEntryAtTheRecordsNameHoldsNothingUp();
    void placeOfANameThatIsNotUtf8ComesBack();

private:
    // Runs the program on the text until it ends with Esc after the keys; false when a key
    // was not taken or it did not end.
    bool runAndEnd(const QStringList& keys, const QStringList& environment = {},
                   const QStringList& launcher = {});
    ProgramRun::Setup setup(const QStringList& environment = {},
                            const QStringList& launcher = {}) const;
    QString stateFolder() const { return state_->filePath("lorvik"); }

    SoundServer sound_;
    TextFiles files_;
    QString text_;
    std::unique_ptr<QTemporaryDir> state_;
};

void TestRemembering::initTestCase()
{
    QVERIFY(sound_.start());
}

void TestRemembering::init()
{
    text_ = files_.write(Text, QStringLiteral("livro.txt"));
    state_ = std::make_unique<QTemporaryDir>();
}

ProgramRun::Setup TestRemembering::setup(const QStringList& environment,
                                         const QStringList& launcher) const
{
    return {.environment = testsupport::speechLogEnvironment() +
                           QStringList{"PULSE_SERVER=" + sound_.address(),
                                       "XDG_STATE_HOME=" + state_->path(), "LORVIK_LEMBRAR=1"} +
                           environment,
            .launcher = launcher};
}

bool TestRemembering::runAndEnd(const QStringList& keys, const QStringList& environment,
                                const QStringList& launcher)
{
    ProgramRun lorvik({text_}, setup(environment, launcher));
    for (const QString& key : keys + QStringList{"escape"}) {
        if (!lorvik.type(key))
            return false;
    }
    return lorvik.waitForEnd() && lorvik.process().exitStatus() == QProcess::NormalExit &&
           lorvik.process().exitCode() == 0;
}

// Moved to line 4 and ended (every run here moves from the top, `*`, whether or not the first
// line has been read by the time the keys come): the next run starts at the top as always, and the
// decimal key (either character) goes there, paused; Enter reads from it.
void TestRemembering::placeComesBackInTheNextRun_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("keypad .") << "period";
    QTest::newRow("keypad ,") << "comma";
}

void TestRemembering::placeComesBackInTheNextRun()
{
    QFETCH(QString, key);
    QVERIFY(runAndEnd(ToLine4));
    const QStringList records = recordsIn(stateFolder());
    QCOMPARE(records.size(), 1);
    QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(records.first()).hasMatch());
    QFile record(stateFolder() + u'/' + records.first());
    QVERIFY(record.open(QIODevice::ReadOnly));
    QVERIFY(!record.readAll().contains("livro"));

    ProgramRun lorvik({text_}, setup());
    QVERIFY2(lorvik.waitForErrorLines("Speak \"um\"", 1),
             qPrintable(lorvik.errorLines().join(u'\n')));
    QVERIFY(lorvik.type(key));
    QVERIFY(lorvik.type("enter"));
    QVERIFY2(lorvik.waitForErrorLines("Speak \"quatro\"", 1),
             qPrintable(lorvik.errorLines().join(u'\n')));
    QCOMPARE(lorvik.speechLogFrom("StopSpeech").mid(0, 3),
             QStringList({"StopSpeech", "StopSpeech", "Speak \"quatro\""}));
    QVERIFY(lorvik.reportsMatching("box").empty());
}

// A logout or `kill` closes the window first, which keeps the place, then ends the program as
// the signal does.
void TestRemembering::placeKeptWhenASignalEndsTheProgram_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestRemembering::placeKeptWhenASignalEndsTheProgram()
{
    QFETCH(int, signalNumber);
    {
        ProgramRun lorvik({text_}, setup());
        for (const QString& key : ToLine4)
            QVERIFY(lorvik.type(key));
        QCOMPARE(::kill(pid_t(lorvik.pid()), signalNumber), 0);
        QVERIFY(lorvik.waitForEnd());
        QCOMPARE(lorvik.process().exitStatus(), QProcess::CrashExit);
    }

    ProgramRun lorvik({text_}, setup());
    QVERIFY(lorvik.type("period"));
    QVERIFY(lorvik.type("enter"));
    QVERIFY2(lorvik.waitForErrorLines("Speak \"quatro\"", 1),
             qPrintable(lorvik.errorLines().join(u'\n')));
}

void TestRemembering::keySaysWhyItDoesNothing_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("logged");

    QTest::newRow("nothing remembered") << "" << NoPlace << false;
    QTest::newRow("the file changed") << "change the file" << Changed << false;
    QTest::newRow("a damaged record") << "damage the record" << NoPlace << true;
}

void TestRemembering::keySaysWhyItDoesNothing()
{
    QFETCH(QString, before);
    QFETCH(QString, message);
    QFETCH(bool, logged);
    if (!before.isEmpty())
        QVERIFY(runAndEnd(ToLine4));
    if (before == "change the file") {
        QFile text(text_);
        QVERIFY(text.open(QIODevice::Append));
        text.write("oito\n");
    }
    if (before == "damage the record") {
        QFile record(stateFolder() + u'/' + recordsIn(stateFolder()).value(0));
        QVERIFY(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        record.write("lorvik-lugar 1\nzz\n");
    }

    ProgramRun lorvik({text_}, setup());
    QVERIFY2(lorvik.waitForErrorLines("Speak \"um\"", 1),
             qPrintable(lorvik.errorLines().join(u'\n')));
    QVERIFY(lorvik.type("period"));
    QVERIFY2(lorvik.waitForErrorLines(message, 1), qPrintable(lorvik.errorLines().join(u'\n')));
    // Nothing moved: Enter pauses the reading of the first line, Enter again reads the next.
    QVERIFY(lorvik.type("enter"));
    QVERIFY(lorvik.type("enter"));
    QVERIFY2(lorvik.waitForErrorLines("Speak \"dois\"", 1),
             qPrintable(lorvik.errorLines().join(u'\n')));
    QVERIFY(lorvik.reportsMatching("box").empty());
    QCOMPARE(!lorvik.errorLinesOf(logging::places).isEmpty(), logged);
}

// The place cannot be written: the reading goes on as without remembering, the log says why,
// and the record stored before (if any) is whole.
void TestRemembering::failingStateLeavesTheReadingAlone_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("launcher");
    QTest::addColumn<bool>("storedBefore");

    QTest::newRow("full disk (a file size limit)")
        << QStringList{} << QStringList{"prlimit", "--fsize=40", "--"} << true;
    QTest::newRow("a state folder that cannot be made")
        << QStringList{"XDG_STATE_HOME=" + files_.write("not a folder\n")} << QStringList{}
        << false;
}

void TestRemembering::failingStateLeavesTheReadingAlone()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, launcher);
    QFETCH(bool, storedBefore);
    if (storedBefore)
        QVERIFY(runAndEnd(ToLine4 + QStringList{"plus"})); // line 5

    {
        ProgramRun lorvik({text_}, setup(environment, launcher));
        for (const QString key : {"asterisk", "plus", "plus", "enter"})
            QVERIFY(lorvik.type(key));
        QVERIFY2(lorvik.waitForErrorLines("Speak \"tres\"", 1),
                 qPrintable(lorvik.errorLines().join(u'\n')));
        QVERIFY(lorvik.type("escape"));
        QVERIFY(lorvik.waitForEnd());
        QCOMPARE(lorvik.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(lorvik.process().exitCode(), 0);
        QVERIFY(lorvik.reportsMatching("box").empty());
        // One warning for each write tried: the one as it ended, and one every few seconds
        // on a slow machine.
        const QStringList warnings = lorvik.errorLinesOf(logging::places);
        QVERIFY(!warnings.isEmpty());
        for (const QString& warning : warnings)
            QVERIFY2(warning.contains("the place is not remembered"), qPrintable(warning));
    }
    if (!storedBefore)
        return;
    QCOMPARE(recordsIn(stateFolder()).size(), 1); // no half-written file beside it
    ProgramRun lorvik({text_}, setup());
    QVERIFY(lorvik.type("period"));
    QVERIFY(lorvik.type("enter"));
    QVERIFY2(lorvik.waitForErrorLines("Speak \"cinco\"", 1),
             qPrintable(lorvik.errorLines().join(u'\n')));
}

void TestRemembering::turnedOffReadsAndWritesNothing()
{
    QVERIFY(runAndEnd({"plus", "plus"}, {"LORVIK_LEMBRAR=0"}));
    QVERIFY(!QFileInfo::exists(stateFolder()));

    QVERIFY(runAndEnd({"plus", "plus"}));
    const QStringList stored = recordsIn(stateFolder());
    QCOMPARE(stored.size(), 1);
    const QFileInfo record(stateFolder() + u'/' + stored.first());
    const QDateTime written = record.lastModified();
    ProgramRun lorvik({text_}, setup({"LORVIK_LEMBRAR=0"}));
    QVERIFY(lorvik.type("period"));
    QVERIFY2(lorvik.waitForErrorLines(NoPlace, 1), qPrintable(lorvik.errorLines().join(u'\n')));
    QVERIFY(lorvik.type("plus"));
    QVERIFY(lorvik.type("escape"));
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(recordsIn(stateFolder()), stored);
    QCOMPARE(QFileInfo(record.filePath()).lastModified(), written);
    QVERIFY(lorvik.errorLinesOf(logging::places).isEmpty());
}

void TestRemembering::oddEntryAtTheRecordsNameHoldsNothingUp_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("link to a file of the user's") << "link";
}

// Something other than a record at the text's record name (a named pipe nobody writes to, a
// link to one of the user's files): the reading starts and ends as ever, the entry is left as
// it is, and the log says why.
void TestRemembering::oddEntryAtTheRecordsNameHoldsNothingUp()
{
    QFETCH(QString, entry);
    QVERIFY(QDir().mkpath(stateFolder()));
    QVERIFY(QFile::setPermissions(stateFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner));
    const QString at = stateFolder() + u'/' + places::storageKeyOf(QFile::encodeName(text_));
    const QString userFile = files_.write("the user's own words\n");
    if (entry == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(userFile, at));
    const mode_t type = typeAt(at);

    ProgramRun lorvik({text_}, setup());
    QVERIFY2(lorvik.waitForErrorLines("Speak \"um\"", 1),
             qPrintable(lorvik.errorLines().join(u'\n')));
    for (const QString& key : ToLine4 + QStringList{"escape"})
        QVERIFY(lorvik.type(key));
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(lorvik.process().exitCode(), 0);

    QCOMPARE(typeAt(at), type);
    QCOMPARE(contentOf(userFile), QByteArray("the user's own words\n"));
    QCOMPARE(QDir(stateFolder())
                 .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                 .size(),
             1);
    const QStringList warnings = lorvik.errorLinesOf(logging::places);
    QVERIFY(!warnings.isEmpty());
    for (const QString& warning : warnings)
        QVERIFY2(warning.contains("left alone"), qPrintable(warning));
}

// A text whose name is in Latin-1 (its bytes are not UTF-8), given to the program as those
// bytes: its place is kept as any other's and comes back in the next run.
void TestRemembering::placeOfANameThatIsNotUtf8ComesBack()
{
    const QByteArray name = QFile::encodeName(files_.folder()) + "/a\xe7\xe3o.txt";
    {
        QFile text;
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QVERIFY(text.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QCOMPARE(text.write(Text), Text.size());
    }
    // The arguments of a process are made from strings, in UTF-8: the shell makes the name.
    const QStringList launcher{"sh", "-c", "exec \"$0\" \"$1/$(printf 'a\\347\\343o.txt')\""};
    const QStringList folder{files_.folder()};
    {
        ProgramRun lorvik(folder, setup({}, launcher));
        QVERIFY2(lorvik.waitForErrorLines("Speak \"um\"", 1),
                 qPrintable(lorvik.errorLines().join(u'\n')));
        for (const QString& key : ToLine4 + QStringList{"escape"})
            QVERIFY(lorvik.type(key));
        QVERIFY(lorvik.waitForEnd());
        QCOMPARE(lorvik.process().exitCode(), 0);
        QVERIFY2(lorvik.errorLinesOf(logging::places).isEmpty(),
                 qPrintable(lorvik.errorLinesOf(logging::places).join(u'\n')));
    }
    QCOMPARE(recordsIn(stateFolder()), QStringList{places::storageKeyOf(name)});

    ProgramRun lorvik(folder, setup({}, launcher));
    QVERIFY(lorvik.type("period"));
    QVERIFY(lorvik.type("enter"));
    QVERIFY2(lorvik.waitForErrorLines("Speak \"quatro\"", 1),
             qPrintable(lorvik.errorLines().join(u'\n')));
    QCOMPARE(::unlink(name.constData()), 0); // a name QTemporaryDir cannot remove
}

QTEST_MAIN(TestRemembering)
#include "tst_remembering.moc"
