#include "figures.h"
#include "texts.h"

#include <QFileInfo>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

// The files opened: how a figure grows with the lines, and the largest files judged against
// the goals, from a word list's short lines to lines of a few words.
struct OpenedFile {
    qint64 lines;
    LineLength length;
    bool judged;
};
constexpr std::array<OpenedFile, 5> openedFiles{{
    {1'000, LineLength::Numbered, false},
    {1'000'000, LineLength::Numbered, false},
    {10'000'000, LineLength::Numbered, true},
    {10'000'000, LineLength::Short, true},
    {10'000'000, LineLength::Words, true},
}};
constexpr double timeGoal = 1.2;    // times what wc -l takes
constexpr double memoryGoal = 1.05; // times the file's size
constexpr double bytesPerMegabyte = 1e6;

struct Opening {
    double milliseconds = 0; // launch to the first line handed to the voice
    double peakBytes = 0;    // the most memory resident by then
};

double peakResidentBytes(const LorvikRun& lorvik)
{
    if (const auto peak = lorvik.memoryKiB("VmHWM"))
        return double(*peak) * 1024;
    throw std::runtime_error("cannot read the reader's peak memory");
}

Opening openOnce(const QString& file)
{
    LorvikRun lorvik({file});
    const Report speak = lorvik.expect("speech Speak");
    lorvik.expect("window");
    const Opening opening{milliseconds(speak.time - lorvik.launched()), peakResidentBytes(lorvik)};
    lorvik.close();
    return opening;
}

double countLinesWithWc(const QString& file)
{
    BaselineRun wc(QStringLiteral("wc"), {QStringLiteral("-l"), file});
    wc.waitForEnd();
    return milliseconds(Clock::now() - wc.launched());
}

struct Runs {
    std::vector<double> extraMilliseconds; // beyond the one-line file
    std::vector<double> extraMegabytes;
    std::vector<double> wcMilliseconds;
};

// The file, the one-line file and wc -l on the file in turns, so that all three see the same
// load on the machine; each run's extra is against the one-line run just before it.
Runs openAgainstOneLine(Bench& bench, const QString& file, const QString& oneLine)
{
    Runs runs;
    countLinesWithWc(file); // the file into the page cache, for both
    for (int run = 0; run < bench.options().runs; ++run) {
        const Opening small = openOnce(oneLine);
        runs.wcMilliseconds.push_back(countLinesWithWc(file));
        const Opening big = openOnce(file);
        runs.extraMilliseconds.push_back(big.milliseconds - small.milliseconds);
        runs.extraMegabytes.push_back((big.peakBytes - small.peakBytes) / bytesPerMegabyte);
    }
    return runs;
}

QString sizeName(qint64 lines)
{
    return lines >= 1'000'000 ? QStringLiteral("%1M").arg(lines / 1'000'000)
                              : QStringLiteral("%1k").arg(lines / 1'000);
}

} // namespace

void measureOpening(Bench& bench)
{
    const QString oneLine =
        linesFile(bench.options().scratch, QStringLiteral("one-line.txt"), {sentences().first()});
    for (const auto& [lines, length, judged] : openedFiles) {
        const QString file = generatedLinesFile(bench.options().scratch, lines, length);
        const double fileBytes = double(QFileInfo(file).size());
        const QString name = QStringLiteral("opening %1 lines of %2 bytes (%3 MB)")
                                 .arg(sizeName(lines))
                                 .arg(fileBytes / double(lines), 0, 'f', 1)
                                 .arg(fileBytes / bytesPerMegabyte, 0, 'f', 1);
        std::fprintf(stderr, "  %s\n", qPrintable(name));
        const Runs runs = openAgainstOneLine(bench, file, oneLine);

        const Summary extraTime = summarize(runs.extraMilliseconds);
        const Summary wcTime = summarize(runs.wcMilliseconds);
        const double timeRatio = extraTime.median / wcTime.median;
        bench.table().add(
            {name + ": time beyond a one-line file", inMilliseconds(extraTime),
             "wc -l " + inMilliseconds(wcTime.median), asRatio(timeRatio),
             judged ? QStringLiteral("<= %1").arg(timeGoal) : QStringLiteral("growth"),
             judged ? std::optional(timeRatio <= timeGoal) : std::nullopt});

        const Summary extraMemory = summarize(runs.extraMegabytes);
        const double memoryRatio = extraMemory.median * bytesPerMegabyte / fileBytes;
        bench.table().add(
            {name + ": peak memory beyond a one-line file", inMegabytes(extraMemory),
             "file " + inMegabytes(fileBytes / bytesPerMegabyte), asRatio(memoryRatio),
             judged ? QStringLiteral("<= %1").arg(memoryGoal) : QStringLiteral("growth"),
             judged ? std::optional(memoryRatio <= memoryGoal) : std::nullopt});
    }
}

} // namespace bench
