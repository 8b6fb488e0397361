// lorvik-gravar's figures for each format it writes: audio seconds per second on 1, 2 and all
// workers, against espeak-ng's command line writing a WAV file that the format's reference
// encoder then encodes at its own defaults; its file's size against that encoder's file of the
// same WAV; and how soon it ends on SIGTERM in the middle of the encoding, on all workers.

#include "bookfiles.h"
#include "figures.h"
#include "gravarrun.h"
#include "programrun.h"
#include "texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <stdexcept>

namespace bench {

namespace {

// About an hour of speech, in some 19 runs of lines: a run for every worker of a 15-core machine.
constexpr qint64 formatLines = 1'000;
constexpr double twoWorkersGoal = 1.8;
constexpr double stopGoalMilliseconds = 200;

struct Format {
    QString extension;
    QString encoder; // empty for WAV, which espeak-ng writes itself
    QStringList (*encoderArguments)(const QString& wav, const QString& output);
};

const std::vector<Format>& formats()
{
    static const std::vector<Format> all{
        {"wav", {}, nullptr},
        {"flac", "flac",
         [](const QString& wav, const QString& output) {
             return QStringList{"--silent", "--force", "-o", output, wav};
         }},
        {"ogg", "oggenc",
         [](const QString& wav, const QString& output) {
             return QStringList{"--quiet", "-o", output, wav};
         }},
        {"opus", "opusenc",
         [](const QString& wav, const QString& output) {
             return QStringList{"--quiet", wav, output};
         }},
        {"mp3", "lame",
         [](const QString& wav, const QString& output) {
             return QStringList{"--quiet", wav, output};
         }},
    };
    return all;
}

int allWorkers()
{
    return std::max(QThread::idealThreadCount(), 1);
}

struct Written {
    double audioSecondsPerSecond = 0;
    qint64 bytes = 0;
    double seconds = 0; // from launch to the end
    double sound = 0;   // seconds of it
};

// A file's size against the sound it holds.
struct Size {
    double bytes = 0;
    double sound = 0;
    double perSecond() const { return bytes / sound; }
};

qint64 sizeOf(const QString& path, const QString& writer)
{
    const qint64 bytes = QFileInfo(path).size();
    if (bytes == 0)
        throw std::runtime_error(writer.toStdString() + " wrote no " + path.toStdString());
    return bytes;
}

// espeak-ng writing the WAV, then the encoder encoding it, one after the other.
Written baselineOnce(const Format& format, const QString& text, const QString& folder)
{
    const QString wav = QDir(folder).filePath(QStringLiteral("espeak.wav"));
    const QString encoded = QDir(folder).filePath(QStringLiteral("encoder.") + format.extension);
    const Clock::time_point start = Clock::now();
    {
        BaselineRun espeak(QStringLiteral("espeak-ng"), espeakArguments(text, wav));
        espeak.waitForEnd(600s);
    }
    QString result = wav;
    if (!format.encoder.isEmpty()) {
        BaselineRun encoder(format.encoder, format.encoderArguments(wav, encoded));
        encoder.waitForEnd(600s);
        result = encoded;
    }
    const double seconds = milliseconds(Clock::now() - start) / 1000;
    const double sound = audioSeconds(wav);
    const Written written{sound / seconds,
                          sizeOf(result, format.encoder.isEmpty() ? "espeak-ng" : format.encoder),
                          seconds, sound};
    QFile::remove(wav);
    QFile::remove(encoded);
    return written;
}

ProgramRun::Setup gravarSetup(int workers)
{
    return {.environment = {"LD_PRELOAD", "LORVIK_VOICE=" + gravarVoice,
                            "LORVIK_TRABALHADORES=" + QString::number(workers)},
            .program = gravarPath()};
}

Written gravarOnce(const QString& text, const QString& output, int workers)
{
    ProgramRun run({text, output}, gravarSetup(workers));
    if (!run.waitForEnd(600s))
        throw std::runtime_error("lorvik-gravar did not end");
    const double seconds = milliseconds(Clock::now() - run.launched()) / 1000;
    if (run.process().exitCode() != 0)
        throw std::runtime_error("lorvik-gravar failed: " +
                                 run.errorLines().join(u'\n').toStdString());
    const double sound = audioSeconds(output);
    return {sound / seconds, sizeOf(output, "lorvik-gravar"), seconds, sound};
}

// The format's reference encoder at its defaults on lorvik-gravar's own WAV of the text: the
// same sound, so that the sizes differ by the encoding alone.
Size referenceSize(const Format& format, const QString& wav, const QString& folder)
{
    const QString encoded = QDir(folder).filePath(QStringLiteral("reference.") + format.extension);
    BaselineRun encoder(format.encoder, format.encoderArguments(wav, encoded));
    encoder.waitForEnd(600s);
    const Size size{double(sizeOf(encoded, format.encoder)), audioSeconds(wav)};
    QFile::remove(encoded);
    return size;
}

// Gone, or a zombie that has nothing left to do.
bool hasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    const char state = nameEnd >= 0 && nameEnd + 2 < line.size() ? line[nameEnd + 2] : 'X';
    return state == 'Z' || state == 'X';
}

// SIGTERM `after` its launch, with its workers at work; the time until it and every worker
// it had then have ended.
double stopOnce(const QString& text, const QString& output, int workers,
                std::chrono::milliseconds after)
{
    ProgramRun run({text, output}, gravarSetup(workers));
    while (Clock::now() - run.launched() < after) {
        if (run.process().state() == QProcess::NotRunning)
            throw std::runtime_error("lorvik-gravar ended before it could be stopped");
        QThread::msleep(5);
    }
    QList<qint64> processes = bookfiles::childProcesses(run.pid());
    if (processes.isEmpty())
        throw std::runtime_error("lorvik-gravar had no worker at work when it was stopped");
    processes << run.pid();
    const Clock::time_point signalled = Clock::now();
    ::kill(pid_t(run.pid()), SIGTERM);
    while (!std::all_of(processes.cbegin(), processes.cend(), hasEnded)) {
        if (Clock::now() - signalled > 10s)
            throw std::runtime_error("lorvik-gravar did not stop on SIGTERM");
        QThread::usleep(200);
    }
    const double stopped = milliseconds(Clock::now() - signalled);
    if (!run.waitForEnd(10s))
        throw std::runtime_error("lorvik-gravar did not end");
    if (QFileInfo::exists(output))
        throw std::runtime_error("lorvik-gravar left " + output.toStdString() + " when stopped");
    return stopped;
}

QString inAudioPace(const Summary& summary)
{
    return QStringLiteral("%1x real time (%2-%3)")
        .arg(summary.median, 0, 'f', 0)
        .arg(summary.lowest, 0, 'f', 0)
        .arg(summary.highest, 0, 'f', 0);
}

QString inKilobytes(double bytes)
{
    return QStringLiteral("%1 KB").arg(bytes / 1024, 0, 'f', 0);
}

std::vector<double> ratios(const std::vector<double>& values, const std::vector<double>& bases)
{
    std::vector<double> result;
    for (size_t i = 0; i < values.size(); ++i)
        result.push_back(values[i] / bases[i]);
    return result;
}

// Every run of one format, in turns with the baseline, so that both see the same load.
struct FormatRuns {
    std::vector<double> baseline, allWorkersSeconds;
    std::vector<Size> sizes, baselineSizes;
    std::map<int, std::vector<double>> paces; // by the number of workers
};

void addFormatRows(Bench& bench, const Format& format, const FormatRuns& runs)
{
    const QString name = QStringLiteral("9-gravar-formats: %1, 1k lines").arg(format.extension);
    const QString reference = format.encoder.isEmpty()
                                  ? QStringLiteral("espeak-ng -w")
                                  : QStringLiteral("espeak-ng -w, %1").arg(format.encoder);
    const QString baselineText =
        reference + QStringLiteral(": ") + inAudioPace(summarize(runs.baseline));
    const bool twoCores = QThread::idealThreadCount() >= 2;
    for (const auto& [workers, paces] : runs.paces) {
        const double ratio = summarize(ratios(paces, runs.baseline)).median;
        const bool two = workers == 2;
        bench.table().add(
            {name + QStringLiteral(", audio per second, %1 worker%2")
                        .arg(workers)
                        .arg(workers == 1 ? "" : "s"),
             inAudioPace(summarize(paces)), baselineText, asRatio(ratio),
             two ? QStringLiteral(">= %1x on two cores").arg(twoWorkersGoal, 0, 'f', 1) : QString(),
             two && twoCores ? std::optional<bool>(ratio >= twoWorkersGoal) : std::nullopt});
    }
    // Bytes per second of sound: espeak-ng's WAV holds a little less sound than lorvik-gravar's
    // (lorvik's pause at each line end), the encoders' files the very same sound.
    std::vector<double> perSecond, baselinePerSecond;
    for (size_t i = 0; i < runs.sizes.size(); ++i) {
        perSecond.push_back(runs.sizes[i].perSecond());
        baselinePerSecond.push_back(runs.baselineSizes[i].perSecond());
    }
    const double ratio = summarize(perSecond).median / summarize(baselinePerSecond).median;
    const auto described = [](const Size& size) {
        return inKilobytes(size.bytes) + QStringLiteral(" for %1 s").arg(size.sound, 0, 'f', 0);
    };
    const bool encoded = !format.encoder.isEmpty();
    bench.table().add({name + QStringLiteral(", file size per second of sound"),
                       described(runs.sizes.front()),
                       (encoded ? format.encoder + QStringLiteral(" on its WAV")
                                : QStringLiteral("espeak-ng -w")) +
                           QStringLiteral(": ") + described(runs.baselineSizes.front()),
                       asRatio(ratio), encoded ? QStringLiteral("<= 1.0x") : QString(),
                       encoded ? std::optional<bool>(ratio <= 1.0) : std::nullopt});
}

void addStopRow(Bench& bench, const Format& format, const std::vector<double>& all,
                const std::vector<double>& single)
{
    const Summary stopped = summarize(all);
    bench.table().add(
        {QStringLiteral("9-gravar-formats: %1, SIGTERM to the end, %2 workers encoding")
             .arg(format.extension)
             .arg(allWorkers()),
         inMilliseconds(stopped), QStringLiteral("1 worker: ") + inMilliseconds(summarize(single)),
         asRatio(stopped.median / summarize(single).median),
         QStringLiteral("<= %1 ms").arg(stopGoalMilliseconds),
         stopped.median <= stopGoalMilliseconds});
}

} // namespace

void measureGravarFormats(Bench& bench)
{
    const QString scratch = bench.options().scratch;
    const QString text = generatedLinesFile(scratch, formatLines);
    std::vector<int> workerCounts{1, 2, allWorkers()};
    std::sort(workerCounts.begin(), workerCounts.end());
    workerCounts.erase(std::unique(workerCounts.begin(), workerCounts.end()), workerCounts.end());
    const auto outputOf = [&](const Format& format) {
        return QDir(scratch).filePath(QStringLiteral("gravar-formats.") + format.extension);
    };
    std::map<QString, FormatRuns> measured;
    const QString sound = QDir(scratch).filePath(QStringLiteral("gravar-formats-sound.wav"));
    for (int run = 0; run < bench.options().runs; ++run) {
        gravarOnce(text, sound, allWorkers());
        for (const Format& format : formats()) {
            FormatRuns& runs = measured[format.extension];
            const Written baseline = baselineOnce(format, text, scratch);
            runs.baseline.push_back(baseline.audioSecondsPerSecond);
            for (const int workers : workerCounts) {
                const Written written = gravarOnce(text, outputOf(format), workers);
                QFile::remove(outputOf(format));
                runs.paces[workers].push_back(written.audioSecondsPerSecond);
                if (workers == allWorkers()) {
                    runs.allWorkersSeconds.push_back(written.seconds);
                    runs.sizes.push_back({double(written.bytes), written.sound});
                }
            }
            runs.baselineSizes.push_back(format.encoder.isEmpty()
                                             ? Size{double(baseline.bytes), baseline.sound}
                                             : referenceSize(format, sound, scratch));
        }
        QFile::remove(sound);
    }
    for (const Format& format : formats()) {
        const FormatRuns& runs = measured[format.extension];
        addFormatRows(bench, format, runs);
        // Halfway through the export on all workers: each of them speaking or encoding; the
        // single worker stopped at the same moment of its own export.
        const auto halfway =
            std::chrono::milliseconds(qint64(500 * summarize(runs.allWorkersSeconds).median));
        std::vector<double> all, single;
        for (int run = 0; run < bench.options().runs; ++run) {
            all.push_back(stopOnce(text, outputOf(format), allWorkers(), halfway));
            single.push_back(stopOnce(text, outputOf(format), 1, halfway));
        }
        addStopRow(bench, format, all, single);
    }
}

} // namespace bench
