// The built program, started as a user starts it.

#include "programrun.h"
#include "speechlog.h"
#include "textfiles.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {

const QString ChooserWindow = QStringLiteral("window Lorvik: escolha o arquivo para ler");

} // namespace

class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void endsWithMessage_data();
    void endsWithMessage();
    void saysSoWhenThereIsNoDisplay();
    void answersHelpAndVersion_data();
    void answersHelpAndVersion();
    void fileNamedLikeAnOptionIsRead();
    void titleComesFromTheProgramFile_data();
    void titleComesFromTheProgramFile();
    void asksForTheFileWhenOpenedFromTheMenu_data();
    void asksForTheFileWhenOpenedFromTheMenu();

private:
    TextFiles files_;
};

void TestProgram::endsWithMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("spoken"); // as the voice is given it

    // Shown as they always were, said as they sound.
    const QString usage = QStringLiteral("Use lorvik nomeArq [velocidade]");
    const QString invalid = QStringLiteral("Arquivo invalido");
    const QString invalidSaid = QStringLiteral("Arquivo inválido");
    QTest::newRow("no argument") << QStringList{} << usage << usage;
    QTest::newRow("missing file") << QStringList{files_.pathOf("nada.txt")} << invalid
                                  << invalidSaid;
    QTest::newRow("missing file and a level")
        << QStringList{files_.pathOf("nada.txt"), "12"} << invalid << invalidSaid;
    QTest::newRow("a directory") << QStringList{files_.folder()} << invalid << invalidSaid;
}

void TestProgram::endsWithMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(QString, spoken);

    ProgramRun lorvik(arguments, {.environment = testsupport::speechLogEnvironment()});
    QVERIFY(lorvik.waitForEnd());

    QCOMPARE(lorvik.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(lorvik.process().exitCode(), 0);
    // The box has no icon, the program's title as caption, and no window ever showed.
    QCOMPARE(lorvik.reportTexts(), QStringList{QStringLiteral("box 0 lorvik|") + message});
    QVERIFY2(lorvik.errorLines().contains(message), qPrintable(lorvik.errorLines().join('\n')));
    QVERIFY2(lorvik.speechLog().contains(QStringLiteral("SpeakMessage \"%1\"").arg(spoken)),
             qPrintable(lorvik.speechLog().join('\n')));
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
    QVERIFY2(errors.first().startsWith("lorvik: não foi possível abrir a janela ("),
             qPrintable(errors.first()));
}

void TestProgram::answersHelpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QStringList>("named"); // what the answer must name
    QTest::newRow("--help") << "--help"
                            << "Use lorvik nomeArq [velocidade]"
                            << QStringList{"Espaço",          "Esc",
                                           "dois dígitos",    "LORVIK_VOICE",
                                           "LORVIK_SPEECH",   "LORVIK_LEMBRAR",
                                           "LORVIK_ESCOLHER", "QT_LOGGING_RULES",
                                           "man lorvik"};
    QTest::newRow("--version") << "--version"
                               << "lorvik " LORVIK_VERSION << QStringList{};
}

// Asked at a prompt with no display, where Qt could not start: the answer needs none.
void TestProgram::answersHelpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(QString, firstLine);
    QFETCH(QStringList, named);
    QProcess lorvik;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "LD_PRELOAD"})
        environment.remove(name);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    lorvik.setProcessEnvironment(environment);
    lorvik.start(ProgramRun::programPath(), {option}, QIODevice::ReadOnly);
    QVERIFY(lorvik.waitForFinished(10000));

    QCOMPARE(lorvik.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lorvik.exitCode(), 0);
    QCOMPARE(lorvik.readAllStandardError(), QByteArray());
    const QString answer = QString::fromUtf8(lorvik.readAllStandardOutput());
    QVERIFY2(answer.endsWith(u'\n'), qPrintable(answer));
    QCOMPARE(answer.section(u'\n', 0, 0), firstLine);
    for (const QString& word : named)
        QVERIFY2(answer.contains(word), qPrintable(word + " is not in:\n" + answer));
}

// The first argument is the text's name: a file called "--help" is read as any other.
void TestProgram::fileNamedLikeAnOptionIsRead()
{
    files_.write("Uma linha chamada ajuda.\n", QStringLiteral("--help"));
    ProgramRun lorvik({"--help"}, {.environment = testsupport::speechLogEnvironment(),
                                   .launcher = {"env", "-C", files_.folder()}});
    QVERIFY(lorvik.waitForErrorLines("Speak \"Uma linha chamada ajuda.\"", 1));
    QVERIFY(lorvik.type("escape"));
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitCode(), 0);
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

void TestProgram::asksForTheFileWhenOpenedFromTheMenu_data()
{
    // How the file comes: "named" on the command line, "typed" into the chooser followed by
    // Enter, or none: Esc in the chooser.
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("heldOpen"); // by another program, for writing
    // What follows: the window (which reads the file), a box, or nothing but the end.
    QTest::addColumn<QString>("outcome");

    const QString window = QStringLiteral("window Lorvik SAPI");
    QTest::newRow("a file typed into the chooser") << "typed" << false << window;
    QTest::newRow("a file it cannot load, typed into the chooser")
        << "typed" << true << "box 0 lorvik|Arquivo invalido";
    QTest::newRow("Esc in the chooser") << "none" << false << QString();
    // "Open with" in a file manager starts the desktop entry with the file: nothing is asked.
    QTest::newRow("a file named by the desktop entry") << "named" << false << window;
}

// The desktop entry marks its start with LORVIK_ESCOLHER=1; with no file named, the program
// asks for one in its chooser, driven here from the keyboard as a listener drives it.
void TestProgram::asksForTheFileWhenOpenedFromTheMenu()
{
    QFETCH(QString, given);
    QFETCH(bool, heldOpen);
    QFETCH(QString, outcome);

    const QString path = files_.write("um\ndois\n");
    std::unique_ptr<QProcess> writer;
    const auto stopWriter = qScopeGuard([&] {
        if (writer) {
            writer->kill();
            writer->waitForFinished();
        }
    });
    if (heldOpen) {
        writer = std::make_unique<QProcess>();
        writer->start("sh", {"-c", "exec 3>>\"$0\"; echo open; exec sleep 60", path});
        QVERIFY(writer->waitForReadyRead(5000));
    }
    ProgramRun lorvik(
        given == "named" ? QStringList{path} : QStringList{},
        {.environment = testsupport::speechLogEnvironment() + QStringList{"LORVIK_ESCOLHER=1"}});
    if (given != "named") {
        QVERIFY(lorvik.waitForReport(ChooserWindow));
        if (given == "typed") {
            for (const QString& character : path.split(QString(), Qt::SkipEmptyParts))
                QVERIFY2(lorvik.type(character), qPrintable(character));
            QVERIFY(lorvik.type("return"));
        } else {
            QVERIFY(lorvik.type("escape"));
        }
    }

    if (outcome.isEmpty()) {
        QVERIFY(lorvik.waitForEnd());
        QCOMPARE(lorvik.process().exitCode(), 0);
        QCOMPARE(lorvik.reportsMatching("box").size(), size_t(0));
        QCOMPARE(lorvik.reportsMatching("window Lorvik SAPI").size(), size_t(0));
        return;
    }
    QVERIFY2(lorvik.waitForReport(outcome), qPrintable(lorvik.reportTexts().join(u'\n')));
    if (outcome.startsWith("box")) {
        QVERIFY(lorvik.waitForEnd());
        QCOMPARE(lorvik.process().exitCode(), 0);
        return;
    }
    // Read as if named on the command line: from the first line, at the normal speed.
    QVERIFY(lorvik.waitForErrorLines("Speak \"um\"", 1));
    QCOMPARE(lorvik.speechLog().mid(0, 2), QStringList({"SetSpeedLevel 7", "Speak \"um\""}));
    QCOMPARE(lorvik.reportsMatching(ChooserWindow).size(), size_t(given == "named" ? 0 : 1));
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
