// lorvik-gravar's audiobooks: every format the same from one worker and from several, and
// whole as its own tools read it; a book read as lorvik reads it, split by its chapters, with
// the tags and chapter marks players show; a protected book refused; a stop in the middle of the
// encoding.

#include "bookfiles.h"
#include "documents/conversion/bookopening.h"
#include "documents/conversion/conversion.h"
#include "gravarfixture.h"
#include "programrun.h"
#include "textfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <thread>

namespace {

using namespace gravartest;
using namespace std::chrono_literals;

// A run with the time a book's conversion and encoding take; its exit code.
int gravarBook(const QStringList& arguments, const QStringList& environment = {})
{
    return gravar(arguments, environment, {}, 180s).exitCode;
}

struct ToolAnswer {
    int exitCode = -1;
    QString output; // standard output and error
};

ToolAnswer runTool(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        tool.setWorkingDirectory(folder);
    tool.start(program, arguments);
    if (!tool.waitForFinished(120000))
        qFatal("%s did not end", qPrintable(program));
    return {tool.exitCode(), QString::fromUtf8(tool.readAll())};
}

// What ffprobe says of a file: "key=value" lines, as -of default=noprint_wrappers=1 writes.
QStringList probed(const QString& path, const QStringList& what)
{
    const ToolAnswer answer = runTool(QStringLiteral("ffprobe"),
                                      QStringList{"-v", "error"} + what +
                                          QStringList{"-of", "default=noprint_wrappers=1", path});
    return answer.output.split(u'\n', Qt::SkipEmptyParts);
}

double probedSeconds(const QString& path)
{
    const QStringList lines = probed(path, {"-show_entries", "format=duration"});
    return lines.value(0).section(u'=', 1).toDouble();
}

// The tags a player reads, keys in lower case: Ogg puts them on the stream, MP3 and FLAC on
// the file.
QMap<QString, QString> probedTags(const QString& path)
{
    QMap<QString, QString> tags;
    for (const QString& line : probed(path, {"-show_entries", "format_tags:stream_tags"})) {
        const QString key = line.section(u'=', 0, 0).section(u':', 1).toLower();
        tags[key] = line.section(u'=', 1);
    }
    return tags;
}

// Chapters as ffprobe finds them: their titles and start times.
QList<std::pair<QString, double>> probedChapters(const QString& path)
{
    const ToolAnswer answer = runTool(QStringLiteral("ffprobe"), {"-v", "error", "-show_chapters",
                                                                  "-of", "compact=nokey=0", path});
    QList<std::pair<QString, double>> chapters;
    for (const QString& line : answer.output.split(u'\n', Qt::SkipEmptyParts)) {
        QString title;
        double start = -1;
        for (const QString& field : line.split(u'|')) {
            if (field.startsWith(QLatin1String("start_time=")))
                start = field.section(u'=', 1).toDouble();
            if (field.startsWith(QLatin1String("tag:title=")))
                title = field.section(u'=', 1);
        }
        chapters.append({title, start});
    }
    return chapters;
}

// The seconds lorvik's engine speaks the lines in at the reader's level; a blank line is
// silent.
double engineSeconds(const QList<QByteArray>& lines)
{
    QStringList spoken;
    for (const QByteArray& line : lines)
        spoken << (line.trimmed().isEmpty() ? QString() : QString::fromUtf8(line));
    return secondsOf(spoken, 7);
}

// A book of three chapters and a title, written by pandoc as the format asks.
const QByteArray BookMarkdown = "---\ntitle: O Livro do Mar\n---\n\n"
                                "# O mar\n\nA onda chega à praia. O vento sopra forte.\n\n"
                                "# A terra, de novo!\n\nO campo é verde. A chuva cai devagar.\n\n"
                                "## Uma seção\n\nMais um parágrafo, que não é capítulo.\n\n"
                                "# Fim\n\nAcabou.\n";

QString makeBook(TextFiles& files, const QString& name)
{
    const QString source = files.write(BookMarkdown, QStringLiteral("livro.md"));
    const ToolAnswer pandoc = runTool(QStringLiteral("pandoc"), {source, "-o", files.pathOf(name)});
    if (pandoc.exitCode != 0)
        qFatal("pandoc: %s", qPrintable(pandoc.output));
    QFile::remove(source);
    return files.pathOf(name);
}

// The lines lorvik reads of a book: its conversion's, with the program the build made.
QList<QByteArray> convertedLines(const QString& path)
{
    documents::BookLines book;
    std::optional<documents::BookToConvert> toConvert =
        documents::openBook(QFile::encodeName(path));
    if (!toConvert)
        qFatal("%s is no book", qPrintable(path));
    documents::Conversion conversion(QStringLiteral(LORVIK_CONVERSOR), toConvert->arguments,
                                     std::move(toConvert->file));
    QObject::connect(&conversion, &documents::Conversion::linesArrived,
                     [&book](const documents::BookLines& lines) { book.append(lines); });
    conversion.startAndWaitForFirstLines();
    conversion.waitUntilEnded();
    return book.lines;
}

} // namespace

class TestAudiobooks : public QObject {
    Q_OBJECT

private slots:
    // The same bytes from one worker and from four, and a file the format's own tool reads
    // whole, as long as the sound lorvik's engine makes.
    void sameFileFromOneWorkerAndMany_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("check"); // the format's own tool, %1 the file
        QTest::addColumn<QString>("complaint"); // what it says of a fault

        // flac warns of the MD5 sum the stream does not have: that is no fault.
        QTest::newRow("wav") << "wav" << QStringList{"sndfile-info", "%1"} << "Error";
        QTest::newRow("flac") << "flac" << QStringList{"flac", "--test", "--silent", "%1"}
                              << "ERROR";
        QTest::newRow("ogg") << "ogg" << QStringList{"ogginfo", "%1"} << "WARNING";
        QTest::newRow("opus") << "opus" << QStringList{"opusinfo", "%1"} << "WARNING";
        QTest::newRow("mp3") << "mp3"
                             << QStringList{"ffmpeg", "-v", "error", "-i", "%1", "-f", "null", "-"}
                             << "rror";
    }

    void sameFileFromOneWorkerAndMany()
    {
        QFETCH(QString, extension);
        QFETCH(QStringList, check);
        QFETCH(QString, complaint);
        if (std::thread::hardware_concurrency() < 2)
            QSKIP("one processor: no two workers at once");
        TextFiles files;
        const QByteArray content = manyLines(300); // several runs of lines
        const QString text = files.write(content, QStringLiteral("texto.txt"));
        const QString one = files.pathOf(QStringLiteral("um.") + extension);
        const QString many = files.pathOf(QStringLiteral("varios.") + extension);
        QCOMPARE(gravarBook({text, one}, {"LORVIK_TRABALHADORES=1"}), 0);
        QCOMPARE(gravarBook({text, many}, {"LORVIK_TRABALHADORES=4"}), 0);
        const QByteArray first = contentOf(one);
        QVERIFY(first.size() > 10000);
        QVERIFY2(first == contentOf(many), "one worker and four made different files");

        check.replaceInStrings(QStringLiteral("%1"), many);
        const ToolAnswer tool = runTool(check.first(), check.mid(1));
        QVERIFY2(tool.exitCode == 0, qPrintable(tool.output));
        QVERIFY2(!tool.output.contains(complaint), qPrintable(tool.output));
        // Each run's stretch adds at most its encoder's delay and last frame's padding.
        const double expected = engineSeconds(content.split('\n'));
        const double seconds = probedSeconds(many);
        QVERIFY2(
            qAbs(seconds - expected) <= 0.01 * expected,
            qPrintable(QStringLiteral("%1 s decoded, %2 s spoken").arg(seconds).arg(expected)));
    }

    // A book is spoken as lorvik reads it: its conversion's lines, all of them.
    void speaksTheLinesOfItsConversion()
    {
        TextFiles files;
        const QString book = makeBook(files, QStringLiteral("livro.epub"));
        const QString output = files.pathOf(QStringLiteral("livro.wav"));
        QCOMPARE(gravarBook({book, output}), 0);
        const QList<QByteArray> lines = convertedLines(book);
        QVERIFY(lines.contains("A terra, de novo!"));
        const double expected = engineSeconds(lines);
        const double seconds = probedSeconds(output);
        QVERIFY2(
            qAbs(seconds - expected) <= 0.02 * expected,
            qPrintable(QStringLiteral("%1 s written, %2 s spoken").arg(seconds).arg(expected)));
        QCOMPARE(probedTags(output).value(QStringLiteral("title")),
                 QStringLiteral("O Livro do Mar"));
    }

    // By chapters, a file for each, named and tagged by its heading; the title page before
    // the first chapter has one of its own.
    void splitsABookByChapters_data()
    {
        QTest::addColumn<QString>("extension");
        for (const char* extension : {"opus", "ogg", "mp3", "flac"})
            QTest::newRow(extension) << QString::fromLatin1(extension);
    }

    void splitsABookByChapters()
    {
        QFETCH(QString, extension);
        TextFiles files;
        const QString book = makeBook(files, QStringLiteral("livro.epub"));
        QCOMPARE(gravarBook({book, files.pathOf(QStringLiteral("livro.") + extension)},
                            {"LORVIK_PARTE_CAPITULOS=1"}),
                 0);
        const QStringList headings{"O Livro do Mar", "O mar", "A terra, de novo!", "Fim"};
        const QStringList names{"livro-001-O-Livro-do-Mar", "livro-002-O-mar",
                                "livro-003-A-terra-de-novo", "livro-004-Fim"};
        QStringList expected{QStringLiteral("livro.epub")};
        for (const QString& name : names)
            expected << name + u'.' + extension;
        expected.sort();
        QCOMPARE(QDir(files.folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        for (qsizetype part = 0; part < names.size(); ++part) {
            const QMap<QString, QString> tags =
                probedTags(files.pathOf(names[part] + u'.' + extension));
            QCOMPARE(tags.value(QStringLiteral("title")), headings[part]);
            QCOMPARE(tags.value(QStringLiteral("album")), QStringLiteral("O Livro do Mar"));
            const QString track = tags.value(QStringLiteral("track"));
            QVERIFY2(track == QString::number(part + 1) ||
                         track == QStringLiteral("%1/4").arg(part + 1),
                     qPrintable(track));
            if (extension != QLatin1String("mp3"))
                QCOMPARE(tags.value(QStringLiteral("tracktotal")), QStringLiteral("4"));
        }
    }

    // One file of a book carries its chapters where the format has them, in order, each
    // where its heading begins.
    void marksTheChaptersOfOneFile_data()
    {
        QTest::addColumn<QString>("extension");
        for (const char* extension : {"opus", "ogg", "mp3"})
            QTest::newRow(extension) << QString::fromLatin1(extension);
    }

    void marksTheChaptersOfOneFile()
    {
        QFETCH(QString, extension);
        TextFiles files;
        const QString book = makeBook(files, QStringLiteral("livro.epub"));
        const QString output = files.pathOf(QStringLiteral("livro.") + extension);
        QCOMPARE(gravarBook({book, output}), 0);
        const QList<std::pair<QString, double>> chapters = probedChapters(output);
        const QStringList headings{"O Livro do Mar", "O mar", "A terra, de novo!", "Fim"};
        QCOMPARE(chapters.size(), headings.size());
        const double length = probedSeconds(output);
        double before = -1;
        for (qsizetype i = 0; i < chapters.size(); ++i) {
            QCOMPARE(chapters[i].first, headings[i]);
            QVERIFY2(chapters[i].second > before && chapters[i].second < length,
                     qPrintable(QString::number(chapters[i].second)));
            before = chapters[i].second;
        }
        QVERIFY(chapters.first().second < 0.2);
        // The second chapter begins after the title's sound, and before its own.
        const QList<QByteArray> lines = convertedLines(book);
        const double title = engineSeconds({lines.first()});
        QVERIFY2(qAbs(chapters[1].second - title) < 0.15,
                 qPrintable(QStringLiteral("%1 against %2").arg(chapters[1].second).arg(title)));
    }

    // A book sold with DRM is refused before any work, as one file or by chapters: nothing
    // written, not even a hidden temporary file.
    void refusesAProtectedBook_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("environment");
        QTest::newRow("one file") << "opus" << QStringList{};
        QTest::newRow("by chapters") << "mp3" << QStringList{"LORVIK_PARTE_CAPITULOS=1"};
    }

    void refusesAProtectedBook()
    {
        QFETCH(QString, extension);
        QFETCH(QStringList, environment);
        TextFiles books;
        const QString book =
            bookfiles::withDrm(makeBook(books, QStringLiteral("livro.epub")), "protegido.epub");
        TextFiles outputs;
        ProgramRun run(
            {book, outputs.pathOf(QStringLiteral("livro.") + extension)},
            {.environment = environment + QStringList{"LD_PRELOAD"}, .program = gravarPath()});
        QVERIFY(run.waitForEnd(60s));
        QCOMPARE(run.process().exitCode(), 1);
        const QStringList errors = run.errorLines();
        QVERIFY2(!errors.isEmpty() && errors.last().startsWith(u"Livro protegido contra cópia"),
                 qPrintable(errors.join(u'\n')));
        QCOMPARE(QDir(outputs.folder())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{});
    }

    // A stop while every worker encodes ends the program promptly, with nothing left behind.
    void stopsDuringTheEncoding_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("extension");
        QTest::newRow("SIGTERM, opus") << int(SIGTERM) << "opus";
        QTest::newRow("SIGINT, mp3") << int(SIGINT) << "mp3";
        QTest::newRow("SIGHUP, ogg") << int(SIGHUP) << "ogg";
    }

    void stopsDuringTheEncoding()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, extension);
        TextFiles texts;
        const QString text = texts.write(manyLines(30000));
        TextFiles outputs;
        ProgramRun run({text, outputs.pathOf(QStringLiteral("saida.") + extension)},
                       {.environment = QStringList{"LD_PRELOAD"}, .program = gravarPath()});
        // Well into the work: every worker started and encoding.
        QTest::qWait(1500);
        QCOMPARE(run.process().state(), QProcess::Running);
        QElapsedTimer stopping;
        stopping.start();
        ::kill(pid_t(run.pid()), signalNumber);
        QVERIFY(run.waitForEnd(5s));
        // Generous for a shared machine; the figure itself is measured in bench/.
        QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
        QCOMPARE(run.process().exitStatus(), QProcess::CrashExit);
        QCOMPARE(QDir(outputs.folder())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestAudiobooks)
#include "tst_audiobooks.moc"
