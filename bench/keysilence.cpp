#include "keysilence.h"
#include "figures.h"
#include "texts.h"

#include <QThread>

#include <cstdio>
#include <random>

namespace bench {

namespace {

constexpr double medianGoal = 10;       // milliseconds
constexpr double percentile95Goal = 20; // milliseconds
// Sound that played up to this long after the key still belongs to the line it cut.
constexpr auto settleAfterKey = 400ms;
constexpr int linesInFile = 200;

// A press at a random point of speech. How long it took until the last sample of speech
// played, or nothing when it came in a pause between words, where there was no sound to stop.
std::optional<double> pressDuringSpeech(Bench& bench, const PressSpace& pressSpace,
                                        std::mt19937& random)
{
    // The next line starts after Enter, after a leading silence of its own.
    const Clock::time_point sound = bench.waitForSoundFrom(Clock::now() - 1ms);
    std::uniform_int_distribution<int> into(100, 2500);
    const Clock::time_point at = sound + std::chrono::milliseconds(into(random));
    QThread::usleep(
        std::chrono::duration_cast<std::chrono::microseconds>(at - Clock::now()).count());

    const Clock::time_point key = pressSpace();
    bench.waitForRecordingUntil(key + settleAfterKey);
    const auto lastSound = bench.monitor().soundEndBefore(key + settleAfterKey);
    pressSpace(); // reads on, from the next line
    if (!lastSound || *lastSound <= key)
        return std::nullopt;
    return milliseconds(*lastSound - key);
}

} // namespace

QString longLinesFile(const Bench& bench)
{
    QStringList lines;
    for (int line = 0; line < linesInFile; ++line)
        lines << longSentences()[line % longSentences().size()];
    return linesFile(bench.options().scratch, QStringLiteral("long-lines.txt"), lines);
}

std::vector<double> delaysToSilence(Bench& bench, const PressSpace& pressSpace)
{
    std::mt19937 random(20240601); // the same presses on every run
    std::vector<double> delays;
    int inPauses = 0;
    while (int(delays.size()) < bench.options().presses) {
        if (const auto delay = pressDuringSpeech(bench, pressSpace, random))
            delays.push_back(*delay);
        else
            ++inPauses;
    }
    std::fprintf(stderr, "  %d presses fell in a pause between words and were not counted\n",
                 inPauses);
    return delays;
}

void measureKeyToSilence(Bench& bench)
{
    const QString file = longLinesFile(bench);
    bench.waitForSilence();
    LorvikRun lorvik({file});
    lorvik.expect("window");
    const std::vector<double> delays =
        delaysToSilence(bench, [&] { return lorvik.press(QStringLiteral("space")).time; });
    lorvik.close();

    const double median = percentile(delays, 0.5);
    const double high = percentile(delays, 0.95);
    const Summary spread = summarize(delays);
    const QString presses = QStringLiteral("%1 presses").arg(delays.size());
    bench.table().add({QStringLiteral("key to silence: median"),
                       inMilliseconds(spread),
                       presses,
                       {},
                       QStringLiteral("<= %1 ms").arg(medianGoal),
                       median <= medianGoal});
    bench.table().add({QStringLiteral("key to silence: 95th percentile"),
                       inMilliseconds(high),
                       presses,
                       {},
                       QStringLiteral("<= %1 ms").arg(percentile95Goal),
                       high <= percentile95Goal});
}

} // namespace bench
