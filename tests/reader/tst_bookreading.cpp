// The built program on books as they come: an EPUB read a sentence a line, its place kept
// across two runs, and books that cannot be read told before any reading, each with its box.

#include "bookfiles.h"
#include "programrun.h"
#include "soundserver.h"
#include "speechlog.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Fastest = QStringLiteral("99");

using bookfiles::run;

// A failed check returns from this helper alone: the failure is recorded, but the caller carries
// on with its next step. The file is closed on return, so programs started afterwards find the
// whole content on disk.
void write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// The book's lines as the reader reads them, a heading or a sentence each.
const QStringList BookLines{"Livro de teste",
                            "Capítulo 1",
                            "Era uma vez o Sr. Silva.",
                            "Ele media 3,5 metros.",
                            "Outro parágrafo.",
                            "Capítulo 2",
                            "Fim."};

} // namespace

// Each test starts the built program on a file from the shared folder and judges it by its speech
// log, its reported windows and boxes, and its exit. The sound server and the books are made once,
// before the first test.
class TestBookReading : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsABookASentenceALine();
    void placeInABookComesBackInTheNextRun();
    void refusesBeforeAnyReading_data();
    void refusesBeforeAnyReading();

private:
    ProgramRun::Setup setup(const QStringList& environment = {}) const;
    QString pathOf(const QString& name) const { return folder_.filePath(name); }

    SoundServer sound_;
    QTemporaryDir folder_;
    // Holds what the program remembers between runs, apart from the books; only the test of the
    // kept place points the program here.
    QTemporaryDir state_;
};

void TestBookReading::initTestCase()
{
    QVERIFY(sound_.start());
    // "Sr." and "3,5" are there to tempt the sentence cutter: BookLines expects "Era uma vez o Sr.
    // Silva." and "Ele media 3,5 metros." each in one piece.
    bookfiles::writtenByPandoc(folder_.path(), "livro.epub",
                               "---\ntitle: Livro de teste\nlang: pt-BR\n---\n\n"
                               "# Capítulo 1\n\nEra uma vez o Sr. Silva. Ele media 3,5 metros.\n\n"
                               "Outro parágrafo.\n\n# Capítulo 2\n\nFim.\n");
    // Works from livro.epub, so it has to follow the step that writes it.
    bookfiles::withDrm(pathOf("livro.epub"), "protegido.epub");
    run("qpdf", {"--empty", "vazio.pdf"}, folder_.path());
    // Takes the vazio.pdf made just above as its input, so the two steps cannot change places.
    run("qpdf", {"--encrypt", "leitor", "dono", "256", "--", "vazio.pdf", "senha.pdf"},
        folder_.path());
    // Stops inside the first object, with no cross-reference table or trailer.
    write(pathOf("cortado.pdf"), "%PDF-1.7\n1 0 obj\n<< /Type /Catalog");
    write(pathOf("texto.epub"), "Era uma vez um texto com o nome de um livro.\n");
    // The mimetype entry declares an EPUB, yet the only other entry is a picture.
    run("python3",
        {"-c",
         "import sys, zipfile\n"
         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
         "    z.writestr('mimetype', 'application/epub+zip')\n"
         "    z.writestr('fotos/praia.jpg', 'nada')\n",
         "vazio.epub"},
        folder_.path());
    // Neither the name, which has no extension, nor a mimetype entry suggests a book here.
    run("python3",
        {"-c",
         "import sys, zipfile\n"
         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
         "    z.writestr('notas.txt', 'nada')\n",
         "notas"},
        folder_.path());
}

// Reads the sound server's address at each call, so the server must already be started.
ProgramRun::Setup TestBookReading::setup(const QStringList& environment) const
{
    return {.environment = testsupport::speechLogEnvironment() +
                           QStringList{"PULSE_SERVER=" + sound_.address()} + environment};
}

void TestBookReading::readsABookASentenceALine()
{
    ProgramRun lorvik({pathOf("livro.epub"), Fastest}, setup());
    QVERIFY(lorvik.waitForReport("window Lorvik SAPI"));
    // The log grows while the program runs, so all seven lines must be finished before the
    // comparison. The expected log then has 15 entries: the speed, and two for each line.
    QVERIFY2(lorvik.waitForErrorLines("TextDataDone", int(BookLines.size())),
             qPrintable(lorvik.errorLines().join(u'\n')));
    QStringList expected{"SetSpeedLevel " + Fastest};
    for (const QString& line : BookLines)
        expected << QStringLiteral("Speak \"%1\"").arg(line) << QStringLiteral("TextDataDone");
    QCOMPARE(lorvik.speechLog(), expected);
    QVERIFY(lorvik.type("escape"));
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitCode(), 0);
    QVERIFY(lorvik.reportsMatching("box").empty());
}

void TestBookReading::placeInABookComesBackInTheNextRun()
{
    // Both runs get the same state folder, which is how the second can find the place left by the
    // first.
    const QStringList remembering{"XDG_STATE_HOME=" + state_.path(), "LORVIK_LEMBRAR=1"};
    {
        // The inner block makes sure the first run has ended and is gone before the second starts.
        // Counting from 0 at the title, three "plus" keys reach BookLines[3].
        ProgramRun lorvik({pathOf("livro.epub")}, setup(remembering));
        // From the top, whatever was being read: the line "Ele media 3,5 metros.".
        for (const QString key : {"asterisk", "plus", "plus", "plus", "escape"})
            QVERIFY(lorvik.type(key));
        QVERIFY(lorvik.waitForEnd());
    }
    ProgramRun lorvik({pathOf("livro.epub")}, setup(remembering));
    QVERIFY(lorvik.type("period"));
    QVERIFY(lorvik.type("enter"));
    QVERIFY2(lorvik.waitForErrorLines("Speak \"Ele media 3,5 metros.\"", 1),
             qPrintable(lorvik.errorLines().join(u'\n')));
    QVERIFY(lorvik.type("escape"));
    QVERIFY(lorvik.waitForEnd());
}

void TestBookReading::refusesBeforeAnyReading_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("box");
    const QString invalid = QStringLiteral("box 0 lorvik|Arquivo invalido");
    QTest::newRow("EPUB with DRM")
        << "protegido.epub" << QStringLiteral("box 0 lorvik|Livro protegido contra cópia");
    QTest::newRow("PDF with a password")
        << "senha.pdf" << QStringLiteral("box 0 lorvik|Livro protegido contra cópia");
    QTest::newRow("PDF cut short") << "cortado.pdf" << invalid;
    QTest::newRow("an archive with no book in it") << "vazio.epub" << invalid;
    QTest::newRow("a text named as a book") << "texto.epub" << invalid;
    QTest::newRow("a zip archive of other things, named as nothing") << "notas" << invalid;
}

// No key is typed: the program must end by itself, with exit code 0 even though it refused the
// book. The reports must be exactly the one box, so a main window reported as well would fail the
// test.
void TestBookReading::refusesBeforeAnyReading()
{
    QFETCH(QString, name);
    QFETCH(QString, box);
    ProgramRun lorvik({pathOf(name)}, setup());
    QVERIFY(lorvik.waitForEnd());
    QCOMPARE(lorvik.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(lorvik.process().exitCode(), 0);
    QCOMPARE(lorvik.reportTexts(), QStringList{box});
    QVERIFY(lorvik.speechLogFrom("Speak ").isEmpty());
}

QTEST_MAIN(TestBookReading)
#include "tst_bookreading.moc"
