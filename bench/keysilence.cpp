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
std::optional<double> pressDuringSpeech(Bench& bench, LorvikRun& lorvik, std::mt19937& random)
{
    // The next line starts after Enter, after a leading silence of its own.
    const Clock::time_point sound = bench.waitForSoundFrom(Clock::now() - 1ms);
    std::uniform_int_distribution<int> into(100, 2500);
    const Clock::time_point at = sound + std::chrono::milliseconds(into(random));
    QThread::usleep(
        std::chrono::duration_cast<std::chrono::microseconds>(at - Clock::now()).count());

    const Report key = lorvik.press(QStringLiteral("space"));
    bench.waitForRecordingUntil(key.time + settleAfterKey);
    const auto lastSound = bench.monitor().soundEndBefore(key.time + settleAfterKey);
    lorvik.press(QStringLiteral("space")); // reads on, from the next line
    if (!lastSound || *lastSound <= key.time)
        return std::nullopt;
    return milliseconds(*lastSound - key.time);
}

} // namespace

void measureKeyToSilence(Bench& bench)
{
    QStringList lines;
    for (int line = 0; line < linesInFile; ++line)
        lines << longSentences()[line % longSentences().size()];
    const QString file =
        linesFile(bench.options().scratch, QStringLiteral("long-lines.txt"), lines);

    bench.waitForSilence();
    std::mt19937 random(20240601); // the same presses on every run
    std::vector<double> delays;
    int inPauses = 0;
    LorvikRun lorvik({file});
    lorvik.expect("window");
    while (int(delays.size()) < bench.options().presses) {
        if (const auto delay = pressDuringSpeech(bench, lorvik, random))
            delays.push_back(*delay);
        else
            ++inPauses;
    }
    lorvik.close();
    std::fprintf(stderr, "  %d presses fell in a pause between words and were not counted\n",
                 inPauses);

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
