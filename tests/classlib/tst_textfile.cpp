#include "textfiles.h"

#include "text/error.h"
#include "text/textfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using text::readTextFile;

namespace {

QString failureOf(const QByteArray& path)
{
    try {
        readTextFile(path);
    } catch (const text::Error& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Runs a shell script in another process: the writer of a pipe, or a program that has the
// file open for writing. Returns once the script has printed its first line, if any.
[[nodiscard]] bool startShell(QProcess& shell, const QString& script, const QStringList& arguments,
                              const QByteArray& firstLine = {})
{
    shell.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!shell.waitForStarted())
        return false;
    if (firstLine.isEmpty())
        return true;
    while (!shell.canReadLine()) {
        if (!shell.waitForReadyRead(10000))
            return false;
    }
    return shell.readLine().trimmed() == firstLine;
}

[[nodiscard]] bool stopShell(QProcess& shell)
{
    shell.kill();
    return shell.waitForFinished(10000);
}

} // namespace

class TextFileTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void readsRegularFile_data();
    void readsRegularFile();
    void readsDevice_data();
    void readsDevice();
    void readsNamedPipe_data();
    void readsNamedPipe();
    void refusesWhatCannotBeRead_data();
    void refusesWhatCannotBeRead();
    void refusesFileOpenForWriting();
    void refusesFileOpenedForWritingDuringTheRead();

private:
    QByteArray pathIn(const QString& name) const { return QFile::encodeName(files_->pathOf(name)); }
    QByteArray write(const QByteArray& content)
    {
        return QFile::encodeName(files_->write(content));
    }

    std::optional<TextFiles> files_;
};

void TextFileTest::init()
{
    files_.emplace();
}

void TextFileTest::readsRegularFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("lines") << QByteArray("one\r\ntwo\n") << QByteArray("one\r\ntwo\n");
    QTest::newRow("stops at NUL") << QByteArray("ab\ncd\0ef\n", 9) << QByteArray("ab\ncd");
    QTest::newRow("NUL first") << QByteArray("\0abc", 4) << QByteArray();
    // Read in chunks of a few MB: the pieces must join up.
    const QByteArray large = QByteArray("0123456789abcdef\n").repeated(600000);
    QTest::newRow("several chunks") << large << large;
    QTest::newRow("NUL in a later chunk")
        << large + QByteArray("tail\0rest", 9) << large + QByteArray("tail");
}

void TextFileTest::readsRegularFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, text);

    QCOMPARE(readTextFile(write(content)), text);
}

void TextFileTest::readsDevice_data()
{
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("/dev/null, empty") << QByteArray("/dev/null");
    // Endless, but its first byte is a NUL, which ends the text.
    QTest::newRow("/dev/zero, endless NULs") << QByteArray("/dev/zero");
}

void TextFileTest::readsDevice()
{
    QFETCH(QByteArray, path);

    QCOMPARE(readTextFile(path), QByteArray());
}

void TextFileTest::readsNamedPipe_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("three lines") << QStringLiteral("printf 'one\\ntwo\\nthree\\n' > \"$0\"")
                                 << QByteArray("one\ntwo\nthree\n");
    // More than the buffer a pipe starts with, so that it grows.
    QTest::newRow("many lines") << QStringLiteral("yes line | head -n 100000 > \"$0\"")
                                << QByteArray("line\n").repeated(100000);
}

void TextFileTest::readsNamedPipe()
{
    QFETCH(QString, writer);
    QFETCH(QByteArray, text);

    const QByteArray fifo = pathIn("fifo");
    QVERIFY2(mkfifo(fifo.constData(), 0600) == 0, strerror(errno));
    QProcess shell;
    QVERIFY(startShell(shell, writer, {QFile::decodeName(fifo)}));
    // Opening blocks until the writer has opened its end; reading ends when it closes it.
    QCOMPARE(readTextFile(fifo), text);
    QVERIFY(shell.waitForFinished(10000));
}

void TextFileTest::refusesWhatCannotBeRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << QStringLiteral("missing") << qt_error_string(ENOENT);
    QTest::newRow("folder") << QStringLiteral("folder") << qt_error_string(EISDIR);
    QTest::newRow("unreadable") << QStringLiteral("unreadable") << qt_error_string(EACCES);
}

void TextFileTest::refusesWhatCannotBeRead()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    if (kind == "unreadable" && geteuid() == 0)
        QSKIP("Running as root, which reads a file whatever its permissions say");
    const QByteArray path = kind == "unreadable" ? write("secret\n") : pathIn(kind);
    if (kind == "folder")
        QVERIFY(QDir(files_->folder()).mkdir(kind));
    if (kind == "unreadable")
        QVERIFY(chmod(path.constData(), 0) == 0);

    const QString failure = failureOf(path);
    QVERIFY2(failure.contains(QFile::decodeName(path)), qPrintable(failure));
    QVERIFY2(failure.endsWith(reason), qPrintable(failure));
}

void TextFileTest::refusesFileOpenForWriting()
{
    const QByteArray path = write("one\ntwo\n");
    QProcess writer;
    QVERIFY(startShell(writer, QStringLiteral("exec 3>>\"$0\"; echo open; exec sleep 30"),
                       {QFile::decodeName(path)}, "open"));

    QVERIFY2(failureOf(path).contains("open for writing"), qPrintable(failureOf(path)));

    QVERIFY(stopShell(writer));
    QCOMPARE(readTextFile(path), QByteArray("one\ntwo\n"));
}

void TextFileTest::refusesFileOpenedForWritingDuringTheRead()
{
    // The writer waits for this process's read lease on the file to show in /proc/locks and
    // then opens the file for writing. The kernel holds its open back and signals the lease
    // holder, which must neither die of the signal nor keep the writer waiting long.
    const QByteArray path = write(QByteArray("0123456789abcdef\n").repeated(8000000));
    struct stat status {};
    QVERIFY(stat(path.constData(), &status) == 0);
    const QString script = QStringLiteral(
        "echo watching; until grep -q \":$1 \" /proc/locks; do :; done; exec 3>>\"$0\"");

    // The read must last longer than the writer takes to notice the lease; try again on
    // the rare run where it does not.
    QString failure;
    for (int attempt = 0; attempt < 3 && failure.isEmpty(); ++attempt) {
        QProcess writer;
        QVERIFY(startShell(writer, script,
                           {QFile::decodeName(path), QString::number(status.st_ino)}, "watching"));
        failure = failureOf(path);
        if (failure.isEmpty()) {
            QVERIFY(stopShell(writer));
            continue;
        }
        QVERIFY2(writer.waitForFinished(10000), "the writer should go on once the read gave up");
        QCOMPARE(writer.exitCode(), 0);
    }
    QVERIFY2(failure.contains("opened it for writing during the read"), qPrintable(failure));
}

QTEST_GUILESS_MAIN(TextFileTest)
#include "tst_textfile.moc"
