// lorvik-gravar as a user runs it: each format written and read back, against the sound of
// lorvik's own engine; the same samples from one worker and from two; parts cut at line ends;
// the progress line on a terminal and not on a pipe; a stop that leaves no partial file; and
// every bad input.

#include "engines/espeak/espeaksynthesizer.h"
#include "engines/espeak/ratemapping.h"
#include "programrun.h"
#include "terminalrun.h"
#include "textfiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sndfile.h>

#include <csignal>
#include <numeric>
#include <optional>

namespace {

using namespace std::chrono_literals;

// The built program, or the copy LORVIK_GRAVAR_PROGRAM names (the installed one, say).
QString gravarPath()
{
    return qEnvironmentVariable("LORVIK_GRAVAR_PROGRAM", QStringLiteral(LORVIK_GRAVAR));
}

struct Finished {
    int exitCode = -1;
    QStringList errorLines;
};

// Runs the program to its end; no probe: it has no window for one to watch.
Finished gravar(const QStringList& arguments, const QStringList& environment = {},
                const QStringList& launcher = {})
{
    ProgramRun run(arguments, {.environment = environment + QStringList{"LD_PRELOAD"},
                               .launcher = launcher,
                               .program = gravarPath()});
    if (!run.waitForEnd(120s))
        qFatal("lorvik-gravar did not end");
    return {run.process().exitCode(), run.errorLines()};
}

struct Audio {
    qint64 frames = 0;
    int sampleRate = 0;
    QString title;
    QString track;
    double seconds() const { return double(frames) / sampleRate; }
};

std::optional<Audio> readAudio(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    const auto text = [file](int which) {
        const char* value = sf_get_string(file, which);
        return value ? QString::fromUtf8(value) : QString();
    };
    Audio audio{info.frames, info.samplerate, text(SF_STR_TITLE), text(SF_STR_TRACKNUMBER)};
    sf_close(file);
    return audio;
}

// The samples lorvik's engine makes for each line at the level, one after the other.
std::vector<qint64> samplesPerLine(const QStringList& lines, qint32 level)
{
    engines::espeak::EspeakSynthesizer::startLibrary();
    engines::espeak::EspeakSynthesizer synthesizer({QStringLiteral("pt-br")});
    std::vector<qint64> counts;
    for (const QString& line : lines) {
        qint64 count = 0;
        if (!line.isEmpty())
            synthesizer.synthesize(line, engines::espeak::wordsPerMinuteForLevel(level),
                                   [&count](std::span<const qint16> samples) {
                                       count += qint64(samples.size());
                                       return true;
                                   });
        counts.push_back(count);
    }
    return counts;
}

double secondsOf(const QStringList& lines, qint32 level)
{
    const std::vector<qint64> counts = samplesPerLine(lines, level);
    return double(std::accumulate(counts.begin(), counts.end(), qint64(0))) /
           engines::espeak::EspeakSynthesizer::startLibrary();
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A text of `count` lines of about 37 bytes.
QByteArray manyLines(int count)
{
    QByteArray text;
    for (int line = 0; line < count; ++line)
        text += "Linha " + QByteArray::number(line) + ": o vento leva a chuva ao mar.\n";
    return text;
}

const QStringList ShortLines{QStringLiteral("Primeira linha do conto."), QString(),
                             QStringLiteral("Segunda linha, com acentuação."),
                             QStringLiteral("Fim.")};
// The same lines as a file: an empty line, CR LF and CR line ends, and text after a NUL that
// is never read.
const QByteArray ShortText =
    "Primeira linha do conto.\n\nSegunda linha, com acentua\xc3\xa7\xc3\xa3o.\r\nFim.\r"
    "\0nunca lido"_qba;

} // namespace

class TestGravar : public QObject {
    Q_OBJECT

private slots:
    void writesEachFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("speed");
        QTest::addColumn<qint32>("level");

        QTest::newRow("wav") << "conto.wav" << QStringList{} << 7;
        QTest::newRow("flac") << "conto.flac" << QStringList{} << 7;
        QTest::newRow("ogg (Vorbis)") << "conto.ogg" << QStringList{} << 7;
        QTest::newRow("opus") << "conto.opus" << QStringList{} << 7;
        QTest::newRow("mp3") << "conto.mp3" << QStringList{} << 7;
        QTest::newRow("upper-case extension") << "conto.WAV" << QStringList{} << 7;
        QTest::newRow("speed in hexadecimal") << "conto.ogg" << QStringList{"$1F"} << 31;
        QTest::newRow("speed not a number") << "conto.wav" << QStringList{"abc"} << 7;
        QTest::newRow("speed beyond the fastest") << "conto.wav" << QStringList{"150"} << 99;
    }

    void writesEachFormat()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, speed);
        QFETCH(qint32, level);
        TextFiles files;
        const QString text = files.write(ShortText, QStringLiteral("conto.txt"));
        const QString output = files.pathOf(name);

        const Finished run = gravar(QStringList{text, output} + speed);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errorLines, QStringList{}); // no progress line on a pipe
        const std::optional<Audio> audio = readAudio(output);
        QVERIFY2(audio, sf_strerror(nullptr));
        const double expected = secondsOf(ShortLines, level);
        QVERIFY2(qAbs(audio->seconds() - expected) <= 0.05 * expected,
                 qPrintable(QStringLiteral("%1 s written, %2 s spoken by lorvik's engine")
                                .arg(audio->seconds())
                                .arg(expected)));
        QCOMPARE(audio->title, QStringLiteral("conto"));
        QCOMPARE(audio->track, QString());
        QStringList expectedFiles{QStringLiteral("conto.txt"), name};
        expectedFiles.sort();
        QCOMPARE(filesIn(files.folder()), expectedFiles);
    }

    // A text of empty lines only: a file all the same, which players open. Not Opus: libsndfile
    // 1.2.0 takes an Opus stream without samples for malformed or not depending on its random
    // serial number, where opusinfo reads it as a stream of no length.
    void writesAFileForNothingToSay_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"vazio.wav", "vazio.flac", "vazio.ogg", "vazio.mp3"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void writesAFileForNothingToSay()
    {
        QFETCH(QString, name);
        TextFiles files;
        const QString text = files.write("\n\r\n\n", QStringLiteral("vazio.txt"));
        QCOMPARE(gravar({text, files.pathOf(name)}).exitCode, 0);
        const std::optional<Audio> audio = readAudio(files.pathOf(name));
        QVERIFY2(audio, sf_strerror(nullptr));
        QCOMPARE(audio->title, QStringLiteral("vazio"));
        // FLAC's header counts no samples, which libsndfile takes as a length not known.
        QVERIFY(audio->frames == 0 || name.endsWith(QLatin1String(".flac")));
    }

    void sameSamplesFromOneWorkerAndTwo()
    {
        TextFiles files;
        const QString text = files.write(manyLines(120)); // a few runs of lines
        const QString one = files.pathOf(QStringLiteral("um.wav"));
        const QString two = files.pathOf(QStringLiteral("dois.wav"));
        QCOMPARE(gravar({text, one, "40"}, {"LORVIK_TRABALHADORES=1"}).exitCode, 0);
        QCOMPARE(gravar({text, two, "40"}, {"LORVIK_TRABALHADORES=2"}).exitCode, 0);
        QFile first(one);
        QFile second(two);
        QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
        QVERIFY(first.size() > 1'000'000);
        QVERIFY(first.readAll() == second.readAll());
    }

    void splitsIntoPartsAtLineEnds()
    {
        // Lines of about 23 seconds: a minute ends inside the third line, the part with it.
        QStringList lines;
        for (int line = 0; line < 5; ++line)
            lines << QStringLiteral("Linha %1: ").arg(line) +
                         QStringLiteral("o vento leva a chuva ao mar e a noite cai devagar. ")
                             .repeated(8);
        TextFiles files;
        const QString text = files.write(lines.join(u'\n').toUtf8(), QStringLiteral("livro.txt"));

        const Finished run =
            gravar({text, files.pathOf(QStringLiteral("livro.wav"))}, {"LORVIK_PARTE_MINUTOS=1"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(filesIn(files.folder()),
                 QStringList({"livro-001.wav", "livro-002.wav", "livro.txt"}));
        const std::vector<qint64> perLine = samplesPerLine(lines, 7);
        const qint64 minute = 60 * engines::espeak::EspeakSynthesizer::startLibrary();
        QVERIFY2(perLine[0] + perLine[1] < minute && perLine[0] + perLine[1] + perLine[2] > minute,
                 qPrintable(QStringLiteral("lines of %1, %2 and %3 samples")
                                .arg(perLine[0])
                                .arg(perLine[1])
                                .arg(perLine[2])));
        const qint64 firstThree = perLine[0] + perLine[1] + perLine[2];
        const qint64 lastTwo = perLine[3] + perLine[4];
        const std::optional<Audio> first = readAudio(files.pathOf("livro-001.wav"));
        const std::optional<Audio> second = readAudio(files.pathOf("livro-002.wav"));
        QVERIFY(first && second);
        // Each line's sound differs from the engine's by a few samples at most.
        QVERIFY2(qAbs(first->frames - firstThree) < perLine[2] / 100,
                 qPrintable(QStringLiteral("%1 against %2").arg(first->frames).arg(firstThree)));
        QVERIFY2(qAbs(second->frames - lastTwo) < perLine[3] / 100,
                 qPrintable(QStringLiteral("%1 against %2").arg(second->frames).arg(lastTwo)));
        QCOMPARE(first->track, QStringLiteral("1"));
        QCOMPARE(second->track, QStringLiteral("2"));
        QCOMPARE(second->title, QStringLiteral("livro"));
    }

    void showsProgressOnATerminal()
    {
        TextFiles files;
        const QString text = files.write(manyLines(200));
        // Standard error on the terminal, as in a shell.
        TerminalRun run(QStringLiteral("/bin/sh"),
                        {"-c", "exec \"$0\" \"$@\" 2>&1", gravarPath(), text,
                         files.pathOf(QStringLiteral("saida.ogg"))},
                        {"LD_PRELOAD"});
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.exitCode(), 0);
        const QString screen = run.screen();
        QVERIFY2(screen.contains(QStringLiteral("  0% do texto  áudio 0:00:00  decorrido 0:00:00  "
                                                "restante --:--:--")),
                 qPrintable(screen));
        QVERIFY2(screen.contains(QRegularExpression(
                     QStringLiteral("100% do texto  áudio 0:[1-9][0-9]:[0-5][0-9]  decorrido "
                                    "0:00:[0-5][0-9]  restante 0:00:00\x1b\\[K\n$"))),
                 qPrintable(screen));
    }

    void stopsWithoutPartialFiles_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("inParts");

        QTest::newRow("SIGTERM") << int(SIGTERM) << QStringList{} << false;
        QTest::newRow("SIGINT, parts completed stay")
            << int(SIGINT) << QStringList{"LORVIK_PARTE_MINUTOS=1"} << true;
    }

    void stopsWithoutPartialFiles()
    {
        QFETCH(int, signalNumber);
        QFETCH(QStringList, environment);
        QFETCH(bool, inParts);
        TextFiles texts;
        const QString text = texts.write(manyLines(20000));
        TextFiles outputs;
        ProgramRun run(
            {text, outputs.pathOf(QStringLiteral("saida.flac")), "0"},
            {.environment = environment + QStringList{"LD_PRELOAD"}, .program = gravarPath()});
        // Mid-way: once the first part is complete, or half a second in.
        if (inParts)
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(outputs.pathOf("saida-001.flac")), 20000);
        else
            QTest::qWait(500);
        QCOMPARE(run.process().state(), QProcess::Running);
        ::kill(pid_t(run.pid()), signalNumber);
        QVERIFY(run.waitForEnd(5s));
        QCOMPARE(run.process().exitStatus(), QProcess::CrashExit); // ended by the signal
        // What is left is the parts completed, in order; more than one may be
        // complete by the time the signal is handled.
        const QStringList left = filesIn(outputs.folder());
        QCOMPARE(left.isEmpty(), !inParts);
        for (qsizetype i = 0; i < left.size(); ++i) {
            QCOMPARE(left[i], QStringLiteral("saida-%1.flac").arg(i + 1, 3, 10, QLatin1Char('0')));
            const std::optional<Audio> part = readAudio(outputs.pathOf(left[i]));
            QVERIFY(part && part->seconds() >= 60);
        }
    }

    void refusesBadInput_data()
    {
        QTest::addColumn<QStringList>("arguments"); // %1 is the test's folder
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("message");

        const QString usage = QStringLiteral("Use lorvik-gravar nomeArq saída [velocidade]");
        QTest::newRow("no argument") << QStringList{} << QStringList{} << usage;
        QTest::newRow("one argument") << QStringList{"%1/texto.txt"} << QStringList{} << usage;
        QTest::newRow("missing text")
            << QStringList{"%1/nada.txt", "%1/saida.wav"} << QStringList{} << "Arquivo invalido";
        QTest::newRow("a folder as text")
            << QStringList{"%1", "%1/saida.wav"} << QStringList{} << "Arquivo invalido";
        QTest::newRow("unknown extension")
            << QStringList{"%1/texto.txt", "%1/saida.aac"} << QStringList{}
            << "Formato de saída desconhecido em \"%1/saida.aac\": use .wav, .flac, .ogg, .opus "
               "ou .mp3";
        QTest::newRow("no extension") << QStringList{"%1/texto.txt", "%1/saida"} << QStringList{}
                                      << "Formato de saída desconhecido em \"%1/saida\"";
        QTest::newRow("missing output folder")
            << QStringList{"%1/texto.txt", "%1/nao/saida.wav"} << QStringList{}
            << "Não foi possível gravar \"%1/nao/saida.wav\"";
        // Not even root may create a file there.
        QTest::newRow("output folder not writable")
            << QStringList{"%1/texto.txt", "/proc/saida.wav"} << QStringList{}
            << "Não foi possível gravar \"/proc/saida.wav\"";
        QTest::newRow("unknown voice")
            << QStringList{"%1/texto.txt", "%1/saida.wav"} << QStringList{"LORVIK_VOICE=xx-nada"}
            << "Voz desconhecida do espeak-ng: \"xx-nada\"";
        QTest::newRow("part length not a number")
            << QStringList{"%1/texto.txt", "%1/saida.wav"}
            << QStringList{"LORVIK_PARTE_MINUTOS=dez"}
            << "LORVIK_PARTE_MINUTOS deve ser um número inteiro maior que zero, não \"dez\"";
        QTest::newRow("no workers")
            << QStringList{"%1/texto.txt", "%1/saida.wav"} << QStringList{"LORVIK_TRABALHADORES=0"}
            << "LORVIK_TRABALHADORES deve ser um número inteiro maior que zero, não \"0\"";
    }

    void refusesBadInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, message);
        TextFiles files;
        files.write("Uma linha.\n", QStringLiteral("texto.txt"));
        for (QString& argument : arguments)
            argument.replace(QStringLiteral("%1"), files.folder());
        message.replace(QStringLiteral("%1"), files.folder());

        const Finished run = gravar(arguments, environment);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(!run.errorLines.isEmpty() && run.errorLines.last().startsWith(message),
                 qPrintable(run.errorLines.join(u'\n')));
        QCOMPARE(filesIn(files.folder()), QStringList{"texto.txt"}); // nothing written
    }

    void removesItsFileWhenTheDiskFills()
    {
        TextFiles files;
        const QString text = files.write(manyLines(100));
        const QString full = files.pathOf(QStringLiteral("cheio"));
        QVERIFY(QDir().mkpath(full));
        // A small file system of the run's own, in a mount namespace of its own; what it holds
        // at the end is said on standard error, since it goes with the namespace.
        const QString script = QStringLiteral(
            "mount -t tmpfs -o size=128k tmpfs \"$0\" || exit 77; \"$@\"; status=$?; "
            "echo \"left:$(ls -A \"$0\")\" >&2; exit $status");
        const Finished run = gravar({text, full + "/saida.wav"}, {},
                                    {"unshare", "-rm", "/bin/sh", "-c", script, full});
        if (run.exitCode == 77)
            QSKIP("no mount namespace of our own to fill a file system in");
        QCOMPARE(run.exitCode, 1);
        const QStringList expected{QStringLiteral("Falha ao gravar \"%1/saida.wav\": ").arg(full),
                                   QStringLiteral("left:")};
        QCOMPARE(run.errorLines.size(), 2);
        QVERIFY2(run.errorLines[0].startsWith(expected[0]), qPrintable(run.errorLines[0]));
        QVERIFY2(run.errorLines[0].contains(QStringLiteral("No space left on device")),
                 qPrintable(run.errorLines[0]));
        QCOMPARE(run.errorLines[1], expected[1]);
    }

    void answersHelpAndVersion_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QStringList>("named"); // what the answer must name
        QTest::newRow("--help") << "--help"
                                << "Use lorvik-gravar nomeArq saída [velocidade]"
                                << QStringList{".wav",
                                               ".opus",
                                               "LORVIK_VOICE",
                                               "LORVIK_PARTE_MINUTOS",
                                               "LORVIK_TRABALHADORES",
                                               "QT_LOGGING_RULES",
                                               "man lorvik-gravar"};
        QTest::newRow("--version") << "--version"
                                   << "lorvik-gravar " LORVIK_VERSION << QStringList{};
    }

    void answersHelpAndVersion()
    {
        QFETCH(QString, option);
        QFETCH(QString, firstLine);
        QFETCH(QStringList, named);
        QProcess gravar;
        gravar.start(gravarPath(), {option}, QIODevice::ReadOnly);
        QVERIFY(gravar.waitForFinished(10000));

        QCOMPARE(gravar.exitStatus(), QProcess::NormalExit);
        QCOMPARE(gravar.exitCode(), 0);
        QCOMPARE(gravar.readAllStandardError(), QByteArray());
        const QString answer = QString::fromUtf8(gravar.readAllStandardOutput());
        QVERIFY2(answer.endsWith(u'\n'), qPrintable(answer));
        QCOMPARE(answer.section(u'\n', 0, 0), firstLine);
        for (const QString& word : named)
            QVERIFY2(answer.contains(word), qPrintable(word + " is not in:\n" + answer));
    }

    // The first argument is the text's name: a file called "--help" is saved as any other.
    void fileNamedLikeAnOptionIsSaved()
    {
        TextFiles files;
        files.write(ShortText, QStringLiteral("--help"));
        const Finished run = gravar({"--help", "saida.wav"}, {}, {"env", "-C", files.folder()});
        QCOMPARE(run.exitCode, 0);
        const std::optional<Audio> audio = readAudio(files.pathOf(QStringLiteral("saida.wav")));
        QVERIFY(audio && audio->seconds() > 1);
    }
};

QTEST_GUILESS_MAIN(TestGravar)
#include "tst_gravar.moc"
