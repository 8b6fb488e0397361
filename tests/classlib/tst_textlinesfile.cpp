// The lines of a file cut on a second thread while the file is read: the same lines as when
// the whole text is cut after reading, wherever the reads happen to split it.

#include "referencelines.h"
#include "textfiles.h"

#include "text/error.h"
#include "text/mappedtext.h"
#include "text/textfile.h"
#include "text/textlines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using text::FileHolding;
using text::TextLines;

namespace {

// The file is read 4 MiB at a time: contents around that boundary and the next are what the
// cutting thread sees split between two reads.
constexpr qsizetype ReadSize = qsizetype(4) << 20;

// Lines of 0 to 99 letters ending in LF, CR LF or CR, up to `size` bytes.
QByteArray mixedText(qsizetype size, quint32 seed)
{
    static const char* const ends[] = {"\n", "\r\n", "\r"};
    QRandomGenerator random(seed);
    QByteArray text;
    text.reserve(size + 128);
    while (text.size() < size) {
        text += QByteArray(random.bounded(100), char('a' + random.bounded(26)));
        text += ends[random.bounded(3)];
    }
    text.truncate(size);
    return text;
}

// Opens the file for writing, cutting it to nothing, as an editor that saves in place does.
// The kernel holds such an open back while the file's read lease is held: without blocking it
// fails, and the lease holder is told. Returns the file, or -1 after 10 s; `attempts` counts
// the opens tried.
int openForWritingOnceLetGo(const QString& path, int& attempts)
{
    QElapsedTimer waited;
    waited.start();
    for (attempts = 1;; ++attempts) {
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != EWOULDBLOCK || waited.elapsed() > 10000)
            return fd;
        QThread::msleep(1);
    }
}

// A text longer than one read, with `around` placed at `shift` bytes from the end of the
// first read.
QByteArray acrossReads(const QByteArray& around, qsizetype shift)
{
    QByteArray text = mixedText(ReadSize + 200, 7);
    text.replace(ReadSize + shift, around.size(), around);
    return text;
}

// Whether the file is one whose pages are mapped as its lines are cut.
bool mappedWhenRead(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    posix::FileDescriptor file(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    text::ReadLease lease;
    lease.take(file.get(), name);
    return text::MappedText::suits(file.get(), QFileInfo(path).size(), lease);
}

} // namespace

Q_DECLARE_METATYPE(FileHolding)

class TestTextLinesFile : public QObject {
    Q_OBJECT

private slots:
    void cutsAsTheWholeTextIs_data();
    void cutsAsTheWholeTextIs();
    void failsWholeBeyondTheMostLines();
    void readsAFileThatTellsNoSize();
    void keepsTheFileTheLinesCameFrom_data();
    void keepsTheFileTheLinesCameFrom();
    void writerDuringTheReadEndsItOrWaits_data();
    void writerDuringTheReadEndsItOrWaits();
    void writerWaitsUntilTheTextIsTheProgramsOwn();
    void writerGoesOnOnceTheTextIsGone();
    void busErrorsNotOfTheTextGoOnAsBefore_data();
    void busErrorsNotOfTheTextGoOnAsBefore();

private:
    TextFiles files_;
};

void TestTextLinesFile::cutsAsTheWholeTextIs_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one line without an end") << QByteArray("uma linha");
    QTest::newRow("only line ends") << QByteArray("\r\n\n\r\r\n");
    QTest::newRow("shorter than one read") << mixedText(100'000, 1);
    QTest::newRow("several reads") << mixedText(3 * ReadSize + 12'345, 2);
    // The cutting thread takes 64 bytes at a time, and needs the byte after them.
    for (const qsizetype shift : {-66, -65, -64, -3, -2, -1, 0}) {
        for (const char* around : {"x\r\ny", "x\ry", "\r\n\r", "\n\r\r"}) {
            QTest::addRow("%s at %lld from a read's end",
                          qPrintable(QByteArray(around).toPercentEncoding()), qlonglong(shift))
                << acrossReads(around, shift);
        }
    }
    QTest::newRow("a line of several reads") << QByteArray(2 * ReadSize + 3, 'a') + "\r\nfim";
    QTest::newRow("NUL in a later read") << mixedText(ReadSize + 10, 3) + '\0' + "nada\n";
    QTest::newRow("NUL right after a read") << mixedText(ReadSize, 4) + '\0' + "nada\n";
    // A large file's pages are mapped, rather than read.
    QTest::newRow("NUL in a large file")
        << mixedText(3 * ReadSize + 5, 8) + '\0' + mixedText(ReadSize, 9);
}

void TestTextLinesFile::cutsAsTheWholeTextIs()
{
    QFETCH(QByteArray, content);
    const QString path = files_.write(content);

    TextLines whileRead;
    whileRead.readFile(QFile::encodeName(path));
    TextLines afterRead;
    afterRead.setText(text::readTextFile(QFile::encodeName(path)));

    const QList<QByteArray> expected = referenceLines(content);
    QCOMPARE(whileRead.count(), expected.size());
    QCOMPARE(linesOf(whileRead), expected);
    QCOMPARE(linesOf(afterRead), expected);
    const QList<qint32> rows = rowsToAsk(whileRead.count(), 200, 1);
    QCOMPARE(linesAt(whileRead, rows), linesAt(expected, rows));
}

void TestTextLinesFile::failsWholeBeyondTheMostLines()
{
    const QString path = files_.write(mixedText(2 * ReadSize, 5));
    TextLines lines(1000);
    lines.setText("antes\n");
    try {
        lines.readFile(QFile::encodeName(path));
        QFAIL("more lines than the list takes were read");
    } catch (const text::ListError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Unable to insert a line"));
    }
    QCOMPARE(lines.count(), 0);
}

// Files in /proc say they are empty: the buffer grows, and moves, while they are read.
void TestTextLinesFile::readsAFileThatTellsNoSize()
{
    TextLines lines;
    lines.readFile("/proc/self/cmdline"); // the program's arguments, NUL after each
    QCOMPARE(linesOf(lines),
             QList<QByteArray>{QFile::encodeName(QCoreApplication::arguments().first())});
}

void TestTextLinesFile::keepsTheFileTheLinesCameFrom_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<FileHolding>("holding");
    QTest::addColumn<bool>("device");

    const QByteArray large = mixedText(9 << 20, 3); // mapped, for its size
    QTest::newRow("read") << mixedText(10'000, 4) << FileHolding::MappedUntilMoved << false;
    QTest::newRow("mapped until moved") << large << FileHolding::MappedUntilMoved << false;
    QTest::newRow("read, large") << large << FileHolding::Read << false;
    QTest::newRow("device") << QByteArray() << FileHolding::MappedUntilMoved << true;
}

// The file the lines were read from stays reachable, whatever takes its name afterwards (an
// editor's save); a device's lines, whose content is gone once read, come with no file.
void TestTextLinesFile::keepsTheFileTheLinesCameFrom()
{
    QFETCH(QByteArray, content);
    QFETCH(FileHolding, holding);
    QFETCH(bool, device);
    const QByteArray path =
        device ? QByteArray("/dev/null") : QFile::encodeName(files_.write(content));
    struct stat read {};
    QCOMPARE(::stat(path.constData(), &read), 0);
    TextLines lines;
    lines.readFile(path, holding);
    if (device) {
        QVERIFY(!lines.loadedFile());
        return;
    }
    const QByteArray saved = QFile::encodeName(files_.write("saved over it\n"));
    QCOMPARE(::rename(saved.constData(), path.constData()), 0);

    QVERIFY(lines.loadedFile());
    struct stat kept {};
    QCOMPARE(::fstat(lines.loadedFile().get(), &kept), 0);
    QCOMPARE(kept.st_ino, read.st_ino);
    QCOMPARE(qint64(kept.st_size), qint64(content.size()));
    QByteArray start(16, Qt::Uninitialized);
    QCOMPARE(::pread(lines.loadedFile().get(), start.data(), size_t(start.size()), 0),
             ssize_t(start.size()));
    QCOMPARE(start, content.left(16));
    lines.clear();
    QVERIFY(!lines.loadedFile());
}

void TestTextLinesFile::writerDuringTheReadEndsItOrWaits_data()
{
    QTest::addColumn<int>("microseconds");

    for (const int microseconds : {0, 500, 1000, 2000, 4000})
        QTest::addRow("opened %d us into the read", microseconds) << microseconds;
}

// A program that opens the file for writing while it is read either makes the read fail, and
// goes on at once, or waits until the text is the program's own: the lines are then all
// there, and no line is read from memory that has gone.
void TestTextLinesFile::writerDuringTheReadEndsItOrWaits()
{
    QFETCH(int, microseconds);
    const QByteArray content = mixedText(qsizetype(64) << 20, 12);
    const QString path = files_.write(content);

    int writer = -1;
    int attempts = 0;
    std::thread opener([&] {
        QThread::usleep(microseconds);
        writer = openForWritingOnceLetGo(path, attempts);
    });
    TextLines lines;
    QString failure;
    try {
        lines.readFile(QFile::encodeName(path));
    } catch (const text::Error& error) {
        failure = QString::fromUtf8(error.what());
    }
    opener.join();
    QVERIFY2(writer >= 0, "the file was never let go");
    ::close(writer);

    if (failure.isEmpty()) {
        const QList<QByteArray> expected = referenceLines(content);
        QCOMPARE(lines.count(), expected.size());
        const QList<qint32> rows = rowsToAsk(lines.count(), 200, 3);
        QCOMPARE(linesAt(lines, rows), linesAt(expected, rows));
    } else
        QVERIFY2(failure.contains("opened it for writing during the read"), qPrintable(failure));
}

// A large file's lines are cut from the file's own pages, which are then moved into the
// program's memory. A program that opens the file for writing meanwhile waits until they are;
// then what it writes changes nothing of the lines, and reading them does not fail.
void TestTextLinesFile::writerWaitsUntilTheTextIsTheProgramsOwn()
{
    const QByteArray content = mixedText(qsizetype(64) << 20, 10);
    const QString path = files_.write(content);
    const QList<QByteArray> expected = referenceLines(content);

    TextLines lines;
    lines.readFile(QFile::encodeName(path));
    QList<QByteArray> readMeanwhile;
    std::thread reader([&] { readMeanwhile = linesOf(lines); });

    int attempts = 0;
    const int writer = openForWritingOnceLetGo(path, attempts);
    const QByteArray replacement = "outra coisa\n";
    qsizetype written = -1;
    if (writer >= 0) {
        written = ::write(writer, replacement.constData(), std::size_t(replacement.size()));
        ::close(writer);
    }
    reader.join();
    QVERIFY2(writer >= 0, "the file was never let go");
    QCOMPARE(written, replacement.size());
    QCOMPARE(readMeanwhile, expected);

    QCOMPARE(lines.count(), expected.size());
    const QList<qint32> rows = rowsToAsk(lines.count(), 2000, 2);
    QCOMPARE(linesAt(lines, rows), linesAt(expected, rows));
}

// The file is let go with its lines, even when they go before the move is done.
void TestTextLinesFile::writerGoesOnOnceTheTextIsGone()
{
    const QString path = files_.write(mixedText(qsizetype(64) << 20, 11));
    {
        TextLines lines;
        lines.readFile(QFile::encodeName(path));
    }
    int attempts = 0;
    const int writer = openForWritingOnceLetGo(path, attempts);
    QVERIFY2(writer >= 0, strerror(errno));
    ::close(writer);
    QCOMPARE(attempts, 1);
}

void TestTextLinesFile::busErrorsNotOfTheTextGoOnAsBefore_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("handlerFirst");

    for (const bool handlerFirst : {false, true}) {
        const QStringList first = handlerFirst ? QStringList{"handler-first"} : QStringList{};
        const char* const with = handlerFirst ? ", a handler installed before" : "";
        QTest::addRow("a page another file lost%s", with)
            << QStringList{"elsewhere"} + first << handlerFirst;
        QTest::addRow("sent with kill%s", with) << QStringList{"sent"} + first << handlerFirst;
    }
}

// The pages of a large text read as zeros once its file loses them: a SIGBUS for anything else
// is still the fault it was, and goes to the handler there was before (AddressSanitizer's,
// say), or ends the program.
void TestTextLinesFile::busErrorsNotOfTheTextGoOnAsBefore()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, handlerFirst);
    const QByteArray content = mixedText(qsizetype(16) << 20, 13);
    const QString path = files_.write(content);
    if (!mappedWhenRead(path))
        QSKIP("large files in TMPDIR are read, not mapped (their file system, or the lease break "
              "time)");

    QProcess program;
    // AddressSanitizer would report the SIGBUS as the fault it is, which fails a sanitized run:
    // its handler is left out, and handler-first takes its place.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS",
                       environment.value("ASAN_OPTIONS") + QStringLiteral(":handle_sigbus=0"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(BUS_FAULT_PROGRAM), QStringList{path} + arguments);
    QVERIFY(program.waitForFinished(20000));
    const QByteArray output = program.readAllStandardOutput();
    QVERIFY2(output.startsWith(QByteArray::number(referenceLines(content).size()) + " lines\n"),
             output.constData());
    if (handlerFirst) {
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 3);
        QVERIFY(output.endsWith("passed on\n"));
    } else {
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(program.exitCode(), SIGBUS);
    }
}

QTEST_GUILESS_MAIN(TestTextLinesFile)
#include "tst_textlinesfile.moc"
