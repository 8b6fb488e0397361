// The built program on every kind of odd input a user may hand it: it either says
// "Arquivo invalido" and ends, or reads what there is to read, and never crashes.

#include "programrun.h"
#include "sinkmonitor.h"
#include "soundserver.h"
#include "speechlog.h"
#include "textfiles.h"

#include "logging/categories.h"

#include <QFile>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = testsupport::SinkMonitor::Clock;

namespace {

// Compared as the whole list of reports, so neither another box nor a window may be reported
// beside it.
const QString InvalidFileBox = QStringLiteral("box 0 lorvik|Arquivo invalido");

// Every row reads at the fastest speed, to be done soon.
const QString fastest = QStringLiteral("99");

// What the speech log says when these lines are read through.
QStringList readThrough(const QStringList& lines)
{
    // This entry is there even when no line is read, which keeps readThrough({}) apart from the
    // empty list that stands for an invalid file. One line "um" gives three entries: the speed,
    // Speak "um" and TextDataDone.
    QStringList log{QStringLiteral("SetSpeedLevel ") + fastest};
    for (const QString& line : lines)
        log << QStringLiteral("Speak \"%1\"").arg(line) << QStringLiteral("TextDataDone");
    return log;
}

} // namespace

class TestBadInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void input_data();
    void input();
    void speaksAndStopsAtOnceInATenMegabyteLine();

private:
    QString prepare(const QString& source, const QByteArray& content, QStringList& launcher);

    SoundServer sound_;
    TextFiles files_;
    std::unique_ptr<QProcess> helper_; // a writer holding the file, or feeding the pipe
};

void TestBadInput::initTestCase()
{
    QVERIFY(sound_.start());
    // The programs started here, and the sink monitor, use this test's own sound server.
    qputenv("PULSE_SERVER", sound_.address().toUtf8());
}

void TestBadInput::input_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("speechLog"); // empty: "Arquivo invalido" and the end

    const QStringList invalid;
    const QStringList nothingRead = readThrough({});

    QTest::newRow("missing file") << "missing" << QByteArray() << invalid;
    QTest::newRow("directory") << "directory" << QByteArray() << invalid;
    QTest::newRow("no read permission") << "unreadable" << QByteArray("um\n") << invalid;
    QTest::newRow("held open for writing") << "held" << QByteArray("um\n") << invalid;
    // A file that opens but holds nothing is not invalid: the window comes up and nothing is
    // spoken.
    QTest::newRow("empty file") << "file" << QByteArray() << nothingRead;
    QTest::newRow("/dev/null") << "devnull" << QByteArray() << nothingRead;
    QTest::newRow("named pipe") << "fifo" << QByteArray("um\ndois\ntres\n")
                                << readThrough({"um", "dois", "tres"});
    QTest::newRow("only NUL bytes") << "file" << QByteArray(4096, '\0') << nothingRead;
    // The length has to be given, or the array would end at the NUL: 3 bytes for "um", 5 for
    // "dois" and the NUL, 5 for "tres" and 7 for "quatro" make 20. What precedes the NUL counts as
    // a line although no newline ends it.
    QTest::newRow("text ends at a NUL")
        << "file" << QByteArray("um\ndois\0tres\nquatro\n", 20) << readThrough({"um", "dois"});
    // The first two bytes look like a UTF-16 byte order mark and c3 28 is not valid UTF-8. Each
    // byte is expected to come out as the Latin-1 character of the same value.
    QTest::newRow("bytes valid in no encoding")
        << "file" << QByteArray("\xff\xfe\xc3\x28 \xe9\n")
        << readThrough({QString::fromUtf8("\u00ff\u00fe\u00c3( \u00e9")});
    QTest::newRow("only CR") << "file" << QByteArray("\r\r\r") << nothingRead;
    QTest::newRow("only LF") << "file" << QByteArray("\n\n\n") << nothingRead;
    QTest::newRow("only CR LF") << "file" << QByteArray("\r\n\r\n") << nothingRead;
    QTest::newRow("only LF CR") << "file" << QByteArray("\n\r\n\r") << nothingRead;

    // Whatever a line holds is read as text: none of it may change the voice, the rate or
    // what is read next.
    const QStringList hostile{"<speak><prosody rate=\"x-slow\">devagar</prosody></speak>",
                              "[[h@'loU]] fonemas",
                              QChar(0x01) + QStringLiteral("50S controle"),
                              "\u001b[31mvermelho\u0007",
                              QString(300, u'a'),
                              "fim"};
    // All six lines are in one file, so a line that altered the voice or swallowed text would also
    // show in those after it, down to "fim".
    QTest::newRow("markup, phonemes, control characters, a long word")
        << "file" << hostile.join(u'\n').toUtf8() << readThrough(hostile);
}

// Runs after every row, failed ones included. A writer may still be asleep, or waiting at a pipe
// that no reader opened, so it is killed and waited for before the next row starts.
void TestBadInput::cleanup()
{
    if (helper_) {
        helper_->kill();
        helper_->waitForFinished();
        helper_.reset();
    }
}

// Turns a row's source into a path, leaving a helper process running where the row needs one. The
// launcher is filled in only when the program has to run as another user.
QString TestBadInput::prepare(const QString& source, const QByteArray& content,
                              QStringList& launcher)
{
    if (source == "missing")
        return files_.pathOf("nada.txt");
    if (source == "directory")
        return files_.folder();
    if (source == "devnull")
        return QStringLiteral("/dev/null");
    if (source == "fifo") {
        const QString path = files_.pathOf("pipe");
        if (mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            qFatal("mkfifo failed");
        // The writer waits in its open until the reader opens the other end.
        helper_ = std::make_unique<QProcess>();
        // The path and the content are passed as arguments, $0 and $1, so the shell never reads
        // them as part of the script.
        helper_->start("sh",
                       {"-c", "printf '%s' \"$1\" > \"$0\"", path, QString::fromUtf8(content)});
        helper_->waitForStarted();
        return path;
    }
    const QString path = files_.write(content);
    if (source == "unreadable") {
        QFile::setPermissions(path, {});
        // Root reads anything: run the program as a user without the right.
        if (geteuid() == 0) {
            // The other user must be able to pass through the folder, so that it is the file's own
            // permissions that refuse the reading.
            QFile::setPermissions(files_.folder(), QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ExeOwner | QFile::ExeGroup |
                                                       QFile::ExeOther);
            launcher = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        }
    }
    if (source == "held") {
        helper_ = std::make_unique<QProcess>();
        // Opened for appending, so the content stays. The word is printed only once the file is
        // open, and waiting for it keeps the program from starting too early. exec makes sleep
        // take the shell's place, so killing the helper also closes the file.
        helper_->start("sh", {"-c", "exec 3>>\"$0\"; echo open; exec sleep 60", path});
        if (!helper_->waitForReadyRead(5000))
            qFatal("the writer did not open the file");
    }
    return path;
}

void TestBadInput::input()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, speechLog);

    QStringList launcher;
    const QString path = prepare(source, content, launcher);
    ProgramRun lorvik({path, fastest},
                      {.environment = testsupport::speechLogEnvironment(), .launcher = launcher});

    if (speechLog.isEmpty()) {
        QVERIFY(lorvik.waitForEnd());
        QCOMPARE(lorvik.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(lorvik.process().exitCode(), 0);
        QCOMPARE(lorvik.reportTexts(), QStringList{InvalidFileBox});
        return;
    }
    QVERIFY(lorvik.waitForReport("window Lorvik SAPI"));
    // Rows that read nothing expect no such line at all; for them only the pause below gives
    // unwanted speech the time to appear.
    QVERIFY(lorvik.waitForErrorLines("TextDataDone", int(speechLog.count("TextDataDone"))));
    QTest::qWait(200); // nothing more may come
    QCOMPARE(lorvik.speechLog(), speechLog);

    // The end of the text does not end the program, so Esc has to.
    QVERIFY(lorvik.type("escape"));
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(lorvik.process().exitCode(), 0);
    QVERIFY(lorvik.reportsMatching("box").empty());
}

void TestBadInput::speaksAndStopsAtOnceInATenMegabyteLine()
{
    const testsupport::SinkMonitor monitor;
    const QByteArray words("uma linha que nunca acaba ");
    // The phrase has 26 bytes; 10,000,000 / 26 + 1 is 384,616 repetitions, or 10,000,016 bytes
    // before the only newline.
    const QString text = files_.write(words.repeated(10'000'000 / words.size() + 1) + '\n');

    const Clock::time_point started = Clock::now();
    ProgramRun lorvik({text}, {.environment = {testsupport::fixedVoice()}});
    QVERIFY(lorvik.waitForReport("window Lorvik SAPI"));
    QVERIFY(QTest::qWaitFor([&] { return monitor.firstSoundAfter(started).has_value(); }, 20000));

    QVERIFY(lorvik.type("space"));
    // The sound gets 100 ms to die away after the key; the half second after that must be silent.
    const Clock::time_point from = Clock::now() + 100ms;
    // The recording has to reach the end of the span first, or sound not yet recorded would pass
    // for silence.
    QVERIFY(monitor.waitRecordedUntil(from + 500ms));
    QVERIFY(!monitor.soundBetween(from, from + 500ms));

    QVERIFY(lorvik.type("escape"));
    QVERIFY(lorvik.waitForEnd(std::chrono::seconds(5)));
    QCOMPARE(lorvik.process().exitCode(), 0);
}

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
