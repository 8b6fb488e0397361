// The built program, started as a user starts it.

#include "programrun.h"

#include <QTemporaryDir>
#include <QTest>

class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void endsWithMessage_data();
    void endsWithMessage();
    void saysSoWhenThereIsNoDisplay();
    void titleComesFromTheProgramFile_data();
    void titleComesFromTheProgramFile();

private:
    QTemporaryDir directory_;
};

void TestProgram::endsWithMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString usage = QStringLiteral("Use lorvik nomeArq [velocidade]");
    const QString invalid = QStringLiteral("Arquivo invalido");
    QTest::newRow("no argument") << QStringList{} << usage;
    QTest::newRow("missing file") << QStringList{directory_.filePath("nada.txt")} << invalid;
    QTest::newRow("missing file and a level")
        << QStringList{directory_.filePath("nada.txt"), "12"} << invalid;
    QTest::newRow("a directory") << QStringList{directory_.path()} << invalid;
}

void TestProgram::endsWithMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    ProgramRun lorvik(arguments);
    QVERIFY(lorvik.waitForEnd());

    QCOMPARE(lorvik.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(lorvik.process().exitCode(), 0);
    // The box has no icon, the program's title as caption, and no window ever showed.
    QCOMPARE(lorvik.outputLines(), QStringList{QStringLiteral("box 0 lorvik|") + message});
    QVERIFY2(lorvik.errorLines().contains(message), qPrintable(lorvik.errorLines().join('\n')));
}

void TestProgram::saysSoWhenThereIsNoDisplay()
{
    QFile text(directory_.filePath("texto.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("um\n");
    text.close();

    ProgramRun lorvik({text.fileName()},
                      {"QT_QPA_PLATFORM=xcb", "DISPLAY", "WAYLAND_DISPLAY", "LD_PRELOAD"});
    QVERIFY(lorvik.waitForEnd());

    QCOMPARE(lorvik.process().exitStatus(), QProcess::NormalExit); // no abort, no core
    QCOMPARE(lorvik.process().exitCode(), 1);
    const QStringList errors = lorvik.errorLines();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith("lorvik: "), qPrintable(errors.first()));
}

void TestProgram::titleComesFromTheProgramFile_data()
{
    QTest::addColumn<QStringList>("launcher");
    QTest::addColumn<QString>("linkName");

    QTest::newRow("through a symbolic link") << QStringList{} << "Leitor.de.linhas";
    QTest::newRow("under another name (exec -a)")
        << QStringList{"bash", "-c", "exec -a Outro.nome \"$0\" \"$@\""} << QString();
}

// The boxes' caption names the program file, not what it was called by.
void TestProgram::titleComesFromTheProgramFile()
{
    QFETCH(QStringList, launcher);
    QFETCH(QString, linkName);

    QString link;
    if (!linkName.isEmpty()) {
        link = directory_.filePath(linkName);
        QVERIFY(QFile::link(ProgramRun::programPath(), link));
    }
    ProgramRun lorvik({}, {}, launcher, link);
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.outputLines(),
             QStringList{QStringLiteral("box 0 lorvik|Use lorvik nomeArq [velocidade]")});
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
