#include "enginesilence.h"
#include "figures.h"
#include "texts.h"

#include "engines/espeak/ratemapping.h"

#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

constexpr double goal = 5; // milliseconds beyond the engine's own silence, median
constexpr int readings = 3;
constexpr int defaultSpeedLevel = 7; // the reader's, with no level on its command line
// Past the few milliseconds by which the sink monitor's times and the reader's may differ.
constexpr auto insideTheSilence = 30ms;

// The silences between consecutive lines as the sink played them: from the last sample of
// one line to the first of the next. The reader hands a line over when the one before has
// been heard, so a moment just after that lies inside the silence between them, whose
// closing pause lasts hundreds of milliseconds.
std::vector<double> gapsHeard(Bench& bench, const QString& file, qsizetype lineCount)
{
    bench.waitForSilence();
    LorvikRun lorvik({file});
    for (qsizetype done = 0; done < lineCount;) {
        lorvik.expect({"speech TextDataDone"}, lorvik.reportCount(), 30s);
        done = qsizetype(lorvik.reportsMatching("speech TextDataDone").size());
    }
    const std::vector<Report> speaks = lorvik.reportsMatching("speech Speak");
    if (qsizetype(speaks.size()) != lineCount)
        throw std::runtime_error("the reader did not hand over every line once");
    bench.waitForRecordingUntil(Clock::now());
    std::vector<double> gaps;
    for (size_t line = 1; line < speaks.size(); ++line) {
        const Clock::time_point inSilence = speaks[line].time + insideTheSilence;
        const auto start = bench.monitor().soundStartFrom(inSilence);
        const auto end = bench.monitor().soundEndBefore(inSilence);
        if (!start || !end)
            throw std::runtime_error("a line was not heard");
        gaps.push_back(milliseconds(*start - *end));
    }
    lorvik.close();
    return gaps;
}

} // namespace

void measureLineGaps(Bench& bench)
{
    const QStringList& lines = sentences();
    const QString file = linesFile(bench.options().scratch, QStringLiteral("sentences.txt"), lines);
    const int wordsPerMinute = engines::espeak::wordsPerMinuteForLevel(defaultSpeedLevel);

    std::vector<EngineSilence> alone;
    for (const QString& line : lines)
        alone.push_back(engineSilence(line, wordsPerMinute));
    std::vector<double> engineGaps;
    for (qsizetype line = 1; line < lines.size(); ++line)
        engineGaps.push_back(alone[size_t(line - 1)].trailing + alone[size_t(line)].leading);

    std::vector<double> heardGaps;
    std::vector<double> extra;
    for (int reading = 0; reading < readings; ++reading) {
        const std::vector<double> gaps = gapsHeard(bench, file, lines.size());
        for (size_t gap = 0; gap < gaps.size(); ++gap) {
            heardGaps.push_back(gaps[gap]);
            extra.push_back(gaps[gap] - engineGaps[gap]);
        }
    }
    const Summary extraGap = summarize(extra);
    bench.table().add({QStringLiteral("line to line: silence beyond the engine's"),
                       inMilliseconds(extraGap),
                       QStringLiteral("engine %1, heard %2")
                           .arg(inMilliseconds(summarize(engineGaps).median),
                                inMilliseconds(summarize(heardGaps).median)),
                       {},
                       QStringLiteral("<= %1 ms").arg(goal),
                       extraGap.median <= goal});
}

} // namespace bench
