// lorvik-gravar's sound: each format written and read back, against the sound of lorvik's own
// engine; the same samples from one worker and from two; parts cut at line ends; a short WAV a
// plain RIFF file; the largest numbers taken; the progress line on a terminal and not on a
// pipe; a stop that leaves no partial file.

#include "engines/espeak/espeaksynthesizer.h"
#include "gravarfixture.h"
#include "programrun.h"
#include "terminalrun.h"
#include "textfiles.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <sndfile.h>

#include <csignal>
#include <thread>

using namespace gravartest;
using namespace std::chrono_literals;

namespace {

// What a tool prints for a file, trimmed.
QString toolSays(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished() || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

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
};

QTEST_GUILESS_MAIN(TestGravar)
#include "tst_gravar.moc"
