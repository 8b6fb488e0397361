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
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <sndfile.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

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
                const QStringList& launcher = {}, std::chrono::seconds timeout = 120s)
{
    ProgramRun run(arguments, {.environment = environment + QStringList{"LD_PRELOAD"},
                               .launcher = launcher,
                               .program = gravarPath()});
    if (!run.waitForEnd(timeout))
        qFatal("lorvik-gravar did not end");
    return {run.process().exitCode(), run.errorLines()};
}

struct Audio {
    qint64 frames = 0;
    int sampleRate = 0;
    QString title;
    QString track;
    int container = 0; // libsndfile's major format: SF_FORMAT_WAV, SF_FORMAT_RF64...
    double seconds() const { return double(frames) / sampleRate; }
};

// The name as bytes: a name that is no UTF-8 is read as given.
std::optional<Audio> readAudio(const QByteArray& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    const auto text = [file](int which) {
        const char* value = sf_get_string(file, which);
        return value ? QString::fromUtf8(value) : QString();
    };
    Audio audio{info.frames, info.samplerate, text(SF_STR_TITLE), text(SF_STR_TRACKNUMBER),
                info.format & SF_FORMAT_TYPEMASK};
    sf_close(file);
    return audio;
}

std::optional<Audio> readAudio(const QString& path)
{
    return readAudio(QFile::encodeName(path));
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

// Every name in a folder as the system gives it, of any kind (links, pipes, folders, temporary
// files), in order.
QList<QByteArray> namesIn(const QByteArray& folder)
{
    QList<QByteArray> names;
    DIR* listing = ::opendir(folder.constData());
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a shell's command in the folder: the real tools make the links, pipes and folders.
void runIn(const QString& folder, const QString& command)
{
    QProcess shell;
    shell.setWorkingDirectory(folder);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!shell.waitForFinished() || shell.exitCode() != 0)
        qFatal("cannot run %s: %s", qPrintable(command), shell.readAllStandardError().data());
}

// What a tool prints for a file, trimmed.
QString toolSays(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished() || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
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
        // Never more workers than processors: on one, two would be one.
        if (std::thread::hardware_concurrency() < 2)
            QSKIP("one processor: no two workers at once");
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
        QTest::newRow("a device as text")
            << QStringList{"/dev/null", "%1/saida.wav"} << QStringList{} << "Arquivo invalido";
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
        QTest::newRow("unknown quality")
            << QStringList{"%1/texto.txt", "%1/saida.opus"} << QStringList{"LORVIK_QUALIDADE=média"}
            << "LORVIK_QUALIDADE deve ser fala ou alta, não \"média\"";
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

    // A WAV that outgrows WAV's 4 GB header is written as RF64 (checked by hand: 29.5 hours,
    // 4.7 GB, read whole by soxi, sndfile-info and ffprobe); a shorter one stays a RIFF WAVE
    // file, and every reader finds the same length in it. libsndfile writes it with the room
    // RF64's header would need (a JUNK chunk) and an extensible format chunk.
    void writesShortWavAsPlainWav()
    {
        TextFiles files;
        const QString text = files.write(manyLines(40), QStringLiteral("conto.txt"));
        const QString output = files.pathOf(QStringLiteral("conto.wav"));
        QCOMPARE(gravar({text, output}).exitCode, 0);
        const QByteArray header = contentOf(output).first(12);
        QCOMPARE(header.first(4), QByteArray("RIFF"));
        QCOMPARE(header.mid(8, 4), QByteArray("WAVE"));
        const std::optional<Audio> audio = readAudio(output);
        QVERIFY(audio);
        QVERIFY2(audio->container == SF_FORMAT_WAV || audio->container == SF_FORMAT_WAVEX,
                 qPrintable(QString::number(audio->container, 16)));
        QVERIFY(audio->seconds() > 60);
        QCOMPARE(toolSays(QStringLiteral("soxi"), {QStringLiteral("-s"), output}),
                 QString::number(audio->frames));
        QCOMPARE(toolSays(QStringLiteral("soxi"), {QStringLiteral("-t"), output}),
                 QStringLiteral("wav"));
        const QString probed = toolSays(QStringLiteral("ffprobe"),
                                        {"-v", "error", "-show_entries", "stream=duration_ts",
                                         "-of", "default=noprint_wrappers=1:nokey=1", output});
        QCOMPARE(probed, QString::number(audio->frames));
        const QString info = toolSays(QStringLiteral("sndfile-info"), {output});
        QVERIFY2(info.contains(QStringLiteral("Frames      : %1").arg(audio->frames)),
                 qPrintable(info));
    }

    // Every number read from the environment works at the largest value accepted: more
    // workers than runs or processors is fewer workers.
    void takesTheLargestNumbers_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("2^30 workers") << QStringList{"LORVIK_TRABALHADORES=1073741824"}
                                      << QStringList{"livro.txt", "livro.wav"};
        QTest::newRow("2^31 - 1 workers") << QStringList{"LORVIK_TRABALHADORES=2147483647"}
                                          << QStringList{"livro.txt", "livro.wav"};
        QTest::newRow("parts of 2^31 - 1 minutes")
            << QStringList{"LORVIK_PARTE_MINUTOS=2147483647", "LORVIK_TRABALHADORES=2147483647"}
            << QStringList{"livro-001.wav", "livro.txt"};
    }

    void takesTheLargestNumbers()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, expected);
        TextFiles files;
        const QString text = files.write(manyLines(120), QStringLiteral("livro.txt"));
        const Finished run =
            gravar({text, files.pathOf(QStringLiteral("livro.wav")), "40"}, environment, {}, 60s);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(filesIn(files.folder()), expected);
        const std::optional<Audio> audio =
            readAudio(files.pathOf(expected.filter(QStringLiteral(".wav")).first()));
        QVERIFY(audio && audio->seconds() > 60);
    }

    // An output that is the text's own file, however it is reached, or that is no file to
    // replace, is refused before any work: the text stays as it was and nothing is added.
    void refusesOutputsItCannotReplace_data()
    {
        QTest::addColumn<QString>("textName");
        QTest::addColumn<QString>("setup"); // a shell command run in the folder first
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("refused"); // the name said: the output's, or a part's
        QTest::addColumn<QString>("reason");  // %1 is the folder, %2 the text's name

        const QString same = QStringLiteral("é o mesmo arquivo que o texto \"%1/%2\"");
        const QStringList none;
        const QStringList parts{QStringLiteral("LORVIK_PARTE_MINUTOS=1")};
        QTest::newRow("the text's own name") << "livro.wav"
                                             << "true"
                                             << "livro.wav" << none << "livro.wav" << same;
        QTest::newRow("the text by another path")
            << "livro.wav"
            << "mkdir sub"
            << "sub/../livro.wav" << none << "sub/../livro.wav" << same;
        QTest::newRow("a link to the text") << "livro.txt"
                                            << "ln -s livro.txt saida.ogg"
                                            << "saida.ogg" << none << "saida.ogg" << same;
        QTest::newRow("a link to a link to the text")
            << "livro.txt"
            << "mkdir sub && ln -s ../livro.txt sub/l && ln -s sub/l saida.ogg"
            << "saida.ogg" << none << "saida.ogg" << same;
        QTest::newRow("a hard link to the text") << "livro.txt"
                                                 << "ln livro.txt saida.ogg"
                                                 << "saida.ogg" << none << "saida.ogg" << same;
        QTest::newRow("a part's name is a link to the text")
            << "livro.txt"
            << "ln -s livro.txt saida-002.ogg"
            << "saida.ogg" << parts << "saida-002.ogg" << same;
        QTest::newRow("a part's name is the text")
            << "saida-001.ogg"
            << "true"
            << "saida.ogg" << parts << "saida-001.ogg" << same;
        QTest::newRow("a folder") << "livro.txt"
                                  << "mkdir saida.wav"
                                  << "saida.wav" << none << "saida.wav"
                                  << "Is a directory";
        QTest::newRow("a part's name is a folder") << "livro.txt"
                                                   << "mkdir saida-001.wav"
                                                   << "saida.wav" << parts << "saida-001.wav"
                                                   << "Is a directory";
        QTest::newRow("a named pipe") << "livro.txt"
                                      << "mkfifo saida.wav"
                                      << "saida.wav" << none << "saida.wav"
                                      << "não é um arquivo comum";
        QTest::newRow("a link to a device") << "livro.txt"
                                            << "ln -s /dev/null saida.wav"
                                            << "saida.wav" << none << "saida.wav"
                                            << "não é um arquivo comum";
        QTest::newRow("a link to itself") << "livro.txt"
                                          << "ln -s saida.wav saida.wav"
                                          << "saida.wav" << none << "saida.wav"
                                          << "Too many levels of symbolic links";
        QTest::newRow("a link into a missing folder") << "livro.txt"
                                                      << "ln -s nao/saida.wav saida.wav"
                                                      << "saida.wav" << none << "saida.wav"
                                                      << "No such file or directory";
    }

    void refusesOutputsItCannotReplace()
    {
        QFETCH(QString, textName);
        QFETCH(QString, setup);
        QFETCH(QString, output);
        QFETCH(QStringList, environment);
        QFETCH(QString, refused);
        QFETCH(QString, reason);
        TextFiles files;
        const QByteArray content = "Uma linha do livro.\n";
        const QString text = files.write(content, textName);
        runIn(files.folder(), setup);
        const QList<QByteArray> before = namesIn(QFile::encodeName(files.folder()));

        const Finished run = gravar({text, files.pathOf(output)}, environment, {}, 30s);
        QCOMPARE(run.exitCode, 1);
        reason.replace(QStringLiteral("%1"), files.folder())
            .replace(QStringLiteral("%2"), textName);
        const QString message =
            QStringLiteral("Não foi possível gravar \"%1\": %2").arg(files.pathOf(refused), reason);
        QCOMPARE(run.errorLines, QStringList{message});
        QCOMPARE(contentOf(text), content);
        QCOMPARE(namesIn(QFile::encodeName(files.folder())), before);
    }

    // A link as the output is written through: its target gets the audio, the link stays.
    void writesThroughALink()
    {
        TextFiles files;
        const QString text = files.write(ShortText, QStringLiteral("conto.txt"));
        runIn(files.folder(), QStringLiteral("mkdir sub && ln -s sub/real.ogg saida.ogg"));
        QCOMPARE(gravar({text, files.pathOf(QStringLiteral("saida.ogg"))}).exitCode, 0);
        QCOMPARE(QFileInfo(files.pathOf(QStringLiteral("saida.ogg"))).symLinkTarget(),
                 files.pathOf(QStringLiteral("sub/real.ogg")));
        const std::optional<Audio> audio = readAudio(files.pathOf(QStringLiteral("sub/real.ogg")));
        QVERIFY(audio && audio->seconds() > 1);
        QCOMPARE(namesIn(QFile::encodeName(files.pathOf(QStringLiteral("sub")))),
                 QList<QByteArray>{"real.ogg"});
    }

    // File names are bytes: one in Latin-1 under a UTF-8 locale is written and read as given,
    // the parts named after it too; the title reads it as the text's lines are read.
    void keepsNamesAsGiven_data()
    {
        QTest::addColumn<QByteArray>("textName");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QList<QByteArray>>("written");
        QTest::addColumn<QString>("title");

        QTest::newRow("the output's name")
            << QByteArray("conto.txt") << QByteArray("a\xe7\xe3o.ogg") << QStringList{}
            << QList<QByteArray>{"a\xe7\xe3o.ogg"} << QStringLiteral("conto");
        QTest::newRow("the text's name")
            << QByteArray("can\xe7\xe3o.txt") << QByteArray("s.ogg") << QStringList{}
            << QList<QByteArray>{"s.ogg"} << QStringLiteral("canção");
        QTest::newRow("the parts' names")
            << QByteArray("conto.txt") << QByteArray("a\xe7\xe3o.wav")
            << QStringList{"LORVIK_PARTE_MINUTOS=1"} << QList<QByteArray>{"a\xe7\xe3o-001.wav"}
            << QStringLiteral("conto");
    }

    void keepsNamesAsGiven()
    {
        QFETCH(QByteArray, textName);
        QFETCH(QByteArray, output);
        QFETCH(QStringList, environment);
        QFETCH(QList<QByteArray>, written);
        QFETCH(QString, title);
        TextFiles files;
        const QByteArray folder = QFile::encodeName(files.folder());
        // Qt cannot name these files to remove them with the folder.
        const auto removeAll = qScopeGuard([&] {
            for (const QByteArray& name : namesIn(folder))
                ::unlink(folder + '/' + name);
        });
        {
            QFile text(QFile::decodeName(folder + "/conto.txt"));
            QVERIFY(text.open(QIODevice::WriteOnly) && text.write(ShortText) == ShortText.size());
        }
        QVERIFY(::rename(folder + "/conto.txt", folder + '/' + textName) == 0);
        // The names reach the program as bytes through the shell: a test's arguments are text.
        const auto octal = [](const QByteArray& name) {
            QByteArray escaped;
            for (const char byte : name)
                escaped += "\\" + QByteArray::number(uchar(byte), 8).rightJustified(3, '0');
            return QString::fromLatin1(escaped);
        };
        const QString script =
            QStringLiteral("cd \"$1\" && exec \"$2\" \"$(printf \"$3\")\" \"$(printf \"$4\")\"");
        const Finished run = gravar({}, environment,
                                    {"/bin/sh", "-c", script, "sh", files.folder(), gravarPath(),
                                     octal(textName), octal(output)});
        QCOMPARE(run.exitCode, 0);
        QList<QByteArray> expected = QList<QByteArray>{textName} + written;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(namesIn(folder), expected);
        const std::optional<Audio> audio = readAudio(folder + '/' + written.first());
        QVERIFY(audio && audio->seconds() > 1);
        QCOMPARE(audio->title, title);
    }

    // Under a file size limit the write fails as on a full disk, told as such, and the file
    // being written is removed; the program is not ended by the limit's signal.
    void failsUnderAFileSizeLimit()
    {
        TextFiles files;
        const QString text = files.write(manyLines(100), QStringLiteral("texto.txt"));
        const QString output = files.pathOf(QStringLiteral("saida.wav"));
        const Finished run =
            gravar({text, output}, {}, {"/bin/sh", "-c", "ulimit -f 200 && exec \"$@\"", "sh"});
        QCOMPARE(run.exitCode, 1);
        // Last: the sound server's client may say first that it has no shared memory.
        const QString said = run.errorLines.value(run.errorLines.size() - 1);
        QVERIFY2(said.startsWith(QStringLiteral("Falha ao gravar \"%1\": ").arg(output)),
                 qPrintable(run.errorLines.join(u'\n')));
        QVERIFY2(said.contains(QStringLiteral("File too large")), qPrintable(said));
        QCOMPARE(namesIn(QFile::encodeName(files.folder())), QList<QByteArray>{"texto.txt"});
    }

    // A text from a named pipe is read as a pipe is, once its writer comes.
    void readsATextFromANamedPipe()
    {
        TextFiles files;
        const QString pipe = files.pathOf(QStringLiteral("conto.txt"));
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const QString output = files.pathOf(QStringLiteral("conto.ogg"));
        ProgramRun run({pipe, output},
                       {.environment = QStringList{"LD_PRELOAD"}, .program = gravarPath()});
        // Opened without waiting: it fails until the program has the pipe open to read.
        int writer = -1;
        QTRY_VERIFY_WITH_TIMEOUT(
            (writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK)) >= 0,
            20000);
        QCOMPARE(::write(writer, ShortText.constData(), size_t(ShortText.size())),
                 ssize_t(ShortText.size()));
        ::close(writer);
        QVERIFY(run.waitForEnd(60s));
        QCOMPARE(run.process().exitCode(), 0);
        const std::optional<Audio> audio = readAudio(output);
        QVERIFY(audio);
        const double expected = secondsOf(ShortLines, 7);
        QVERIFY(qAbs(audio->seconds() - expected) <= 0.05 * expected);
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
