// lorvik-gravar's figures: how fast it saves a text as audio on one worker and on two, against
// espeak-ng's own command line writing a WAV file of the same text at the same rate; its
// memory on a text two hundred times longer; and the time to its first progress line.

#include "figures.h"
#include "gravarrun.h"
#include "programrun.h"
#include "terminalrun.h"
#include "texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace bench {

namespace {

constexpr qint64 speedLines = 5'000;
constexpr qint64 memoryLines = 1'000'000;
constexpr auto memoryWatch = 30s; // of the long text's export, then stopped
constexpr int speedRuns = 3;      // each export of the 5,000 lines takes tens of seconds
constexpr double oneWorkerGoal = 1.0;
constexpr double twoWorkersGoal = 1.8;
constexpr double firstProgressGoalMilliseconds = 200;
// The proportional share of memory (PSS) of the process and its worker processes, in MB:
// pages the workers share with it count once.
double sharedAwareMegabytes(qint64 pid)
{
    double kilobytes = 0;
    QList<qint64> processes{pid};
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (children.open(QIODevice::ReadOnly)) {
        for (const QByteArray& child : children.readAll().split(' '))
            if (!child.trimmed().isEmpty())
                processes << child.trimmed().toLongLong();
    }
    for (const qint64 process : processes) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(process));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                kilobytes += line.mid(4).trimmed().split(' ').value(0).toDouble();
    }
    return kilobytes / 1024;
}

struct Export {
    double audioSecondsPerSecond = 0;
    double peakMegabytes = 0;
};

// Runs lorvik-gravar to its end (or for `watch`, then stops it), watching its memory.
Export exportOnce(const QStringList& arguments, const QStringList& environment,
                  std::optional<std::chrono::milliseconds> watch = std::nullopt)
{
    ProgramRun run(
        arguments,
        {.environment = environment + QStringList{"LD_PRELOAD", "LORVIK_VOICE=" + gravarVoice},
         .program = gravarPath()});
    Export result;
    while (run.process().state() != QProcess::NotRunning) {
        result.peakMegabytes = std::max(result.peakMegabytes, sharedAwareMegabytes(run.pid()));
        if (watch && Clock::now() - run.launched() > *watch) {
            ::kill(pid_t(run.pid()), SIGTERM);
            if (!run.waitForEnd(10s))
                throw std::runtime_error("lorvik-gravar did not stop on SIGTERM");
            return result;
        }
        run.process().waitForFinished(100);
    }
    const double seconds = milliseconds(Clock::now() - run.launched()) / 1000;
    if (run.process().exitCode() != 0)
        throw std::runtime_error("lorvik-gravar failed: " +
                                 run.errorLines().join(u'\n').toStdString());
    result.audioSecondsPerSecond = audioSeconds(arguments[1]) / seconds;
    return result;
}

double espeakOnce(const QString& text, const QString& output)
{
    BaselineRun espeak(QStringLiteral("espeak-ng"), espeakArguments(text, output));
    espeak.waitForEnd(600s);
    const double seconds = milliseconds(Clock::now() - espeak.launched()) / 1000;
    return audioSeconds(output) / seconds;
}

// Two espeak-ng at once, each on the whole text, until both end: what two processes get of
// this machine's processors, the most any two workers could. Where the system gives two
// processes less than two processors' worth, the two-worker goal cannot be met.
double espeakTwiceAtOnce(const QString& text, const QString& output)
{
    const QString second = output + QStringLiteral(".2.wav");
    BaselineRun first(QStringLiteral("espeak-ng"), espeakArguments(text, output));
    BaselineRun other(QStringLiteral("espeak-ng"), espeakArguments(text, second));
    first.waitForEnd(600s);
    other.waitForEnd(600s);
    const double seconds = milliseconds(Clock::now() - first.launched()) / 1000;
    const double audio = audioSeconds(output) + audioSeconds(second);
    QFile::remove(second);
    return audio / seconds;
}

QString inAudioPace(const Summary& summary)
{
    return QStringLiteral("%1x real time (%2-%3)")
        .arg(summary.median, 0, 'f', 0)
        .arg(summary.lowest, 0, 'f', 0)
        .arg(summary.highest, 0, 'f', 0);
}

void measureSpeed(Bench& bench, const QString& text, const QString& output)
{
    std::vector<double> espeak, one, two, oneRatio, twoRatio, twice, twiceRatio;
    std::vector<double> peak;
    // In turns, so that all of them see the same load on the machine.
    for (int run = 0; run < speedRuns; ++run) {
        espeak.push_back(espeakOnce(text, output));
        twice.push_back(espeakTwiceAtOnce(text, output));
        twiceRatio.push_back(twice.back() / espeak.back());
        const Export single = exportOnce({text, output}, {"LORVIK_TRABALHADORES=1"});
        const Export pair = exportOnce({text, output}, {"LORVIK_TRABALHADORES=2"});
        one.push_back(single.audioSecondsPerSecond);
        two.push_back(pair.audioSecondsPerSecond);
        oneRatio.push_back(one.back() / espeak.back());
        twoRatio.push_back(two.back() / espeak.back());
        peak.push_back(pair.peakMegabytes);
        QFile::remove(output);
    }
    const Summary baseline = summarize(espeak);
    const QString baselineText = QStringLiteral("espeak-ng -w: ") + inAudioPace(baseline);
    const double oneMedian = summarize(oneRatio).median;
    const double twoMedian = summarize(twoRatio).median;
    bench.table().add({QStringLiteral("9-gravar: audio per second, 5k lines, 1 worker"),
                       inAudioPace(summarize(one)), baselineText, asRatio(oneMedian),
                       QStringLiteral(">= %1x").arg(oneWorkerGoal, 0, 'f', 1),
                       oneMedian >= oneWorkerGoal});
    const bool twoCores = QThread::idealThreadCount() >= 2;
    bench.table().add({QStringLiteral("9-gravar: audio per second, 5k lines, 2 workers"),
                       inAudioPace(summarize(two)), baselineText, asRatio(twoMedian),
                       QStringLiteral(">= %1x on two cores").arg(twoWorkersGoal, 0, 'f', 1),
                       twoCores ? std::optional<bool>(twoMedian >= twoWorkersGoal) : std::nullopt});
    bench.table().add({QStringLiteral("9-gravar: espeak-ng twice at once, what two processes get"),
                       inAudioPace(summarize(twice)), baselineText,
                       asRatio(summarize(twiceRatio).median),
                       QStringLiteral("ceiling for 2 workers"), std::nullopt});
    bench.table().add({QStringLiteral("9-gravar: peak memory, 5k lines, 2 workers"),
                       inMegabytes(summarize(peak)),
                       {},
                       {},
                       {},
                       std::nullopt});
}

// The text is held as lorvik holds it: its bytes, and about 4 bytes of line index a line
// (text/lineindex.h). Everything else should not grow with the text.
void measureMemory(Bench& bench, const QString& text, const QString& output, double shortPeak)
{
    const Export watched = exportOnce({text, output}, {"LORVIK_TRABALHADORES=2"}, memoryWatch);
    const double textMegabytes =
        (double(QFileInfo(text).size()) + 4.0 * double(memoryLines)) / (1 << 20);
    const double beyondText = watched.peakMegabytes - textMegabytes;
    QFile::remove(output);
    bench.table().add(
        {QStringLiteral("9-gravar: peak memory beyond the text held, 1M lines (%1 s of it)")
             .arg(std::chrono::duration_cast<std::chrono::seconds>(memoryWatch).count()),
         inMegabytes(beyondText) +
             QStringLiteral(" (+ the text and its index, %1)").arg(inMegabytes(textMegabytes)),
         QStringLiteral("5k lines: ") + inMegabytes(shortPeak), asRatio(beyondText / shortPeak),
         QStringLiteral("<= 1.1x"), beyondText <= 1.1 * shortPeak});
}

// Launch to the first progress line on a terminal; the program's own start (its usage text)
// beside it.
double toScreenText(const QStringList& arguments, const QString& text)
{
    const Clock::time_point launched = Clock::now();
    TerminalRun run(QStringLiteral("/bin/sh"),
                    QStringList{"-c", "exec \"$0\" \"$@\" 2>&1", gravarPath()} + arguments,
                    {"LD_PRELOAD", "LORVIK_VOICE=" + gravarVoice});
    while (!run.screen().contains(text)) {
        if (Clock::now() - launched > 10s)
            throw std::runtime_error("no \"" + text.toStdString() + "\" on the terminal");
        QThread::usleep(200);
    }
    return milliseconds(Clock::now() - launched);
}

void measureFirstProgress(Bench& bench, const QString& text, const QString& output)
{
    std::vector<double> progress, usage;
    for (int run = 0; run < bench.options().runs; ++run) {
        usage.push_back(toScreenText({}, QStringLiteral("Use lorvik-gravar")));
        progress.push_back(toScreenText({text, output}, QStringLiteral("do texto")));
        QFile::remove(output);
    }
    const Summary first = summarize(progress);
    bench.table().add({QStringLiteral("9-gravar: launch to the first progress line, 5k lines"),
                       inMilliseconds(first),
                       QStringLiteral("its usage text: ") + inMilliseconds(summarize(usage)),
                       asRatio(first.median / summarize(usage).median),
                       QStringLiteral("< %1 ms").arg(firstProgressGoalMilliseconds),
                       first.median < firstProgressGoalMilliseconds});
}

} // namespace

void measureGravar(Bench& bench)
{
    const QString scratch = bench.options().scratch;
    const QString shortText = generatedLinesFile(scratch, speedLines);
    const QString longText = generatedLinesFile(scratch, memoryLines);
    const QString output = QDir(scratch).filePath(QStringLiteral("gravar.wav"));
    measureFirstProgress(bench, shortText, output);
    measureSpeed(bench, shortText, output);
    const Export shortExport = exportOnce({shortText, output}, {"LORVIK_TRABALHADORES=2"});
    QFile::remove(output);
    measureMemory(bench, longText, output, shortExport.peakMegabytes);
}

} // namespace bench
