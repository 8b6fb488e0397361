// The built program, started as a user starts it.

#include "programrun.h"
#include "textfiles.h"

#include <QFile>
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
    TextFiles files_;
};

void TestProgram::endsWithMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString usage = QStringLiteral("Use lorvik nomeArq [velocidade]");
    const QString invalid = QStringLiteral("Arquivo invalido");
    QTest::newRow("no argument") << QStringList{} << usage;
    QTest::newRow("missing file") << QStringList{files_.pathOf("nada.txt")} << invalid;
    QTest::newRow("missing file and a level")
        << QStringList{files_.pathOf("nada.txt"), "12"} << invalid;
    QTest::newRow("a directory") << QStringList{files_.folder()} << invalid;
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
    QCOMPARE(lorvik.reportTexts(), QStringList{QStringLiteral("box 0 lorvik|") + message});
    QVERIFY2(lorvik.errorLines().contains(message), qPrintable(lorvik.errorLines().join('\n')));
}

void TestProgram::saysSoWhenThereIsNoDisplay()
{
    ProgramRun lorvik({files_.write("um\n")}, {.environment = {"QT_QPA_PLATFORM=xcb", "DISPLAY",
                                                               "WAYLAND_DISPLAY", "LD_PRELOAD"}});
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
        link = files_.pathOf(linkName);
        QVERIFY(QFile::link(ProgramRun::programPath(), link));
    }
    ProgramRun lorvik({}, {.launcher = launcher, .program = link});
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.reportTexts(),
             QStringList{QStringLiteral("box 0 lorvik|Use lorvik nomeArq [velocidade]")});
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
