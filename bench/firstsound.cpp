#include "figures.h"
#include "texts.h"

#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

constexpr double goal = 1.0; // times what the espeak-ng command line takes: ahead of it

struct FirstSound {
    double milliseconds = 0; // launch to the first sample of speech played
    double toSpeak = 0;      // of which launch to the line handed to the voice
};

FirstSound lorvikFirstSound(Bench& bench, const QString& file)
{
    LorvikRun lorvik({file});
    const Clock::time_point sound = bench.waitForSoundFrom(lorvik.launched());
    const Report speak = lorvik.expect("speech Speak");
    lorvik.close();
    return {milliseconds(sound - lorvik.launched()), milliseconds(speak.time - lorvik.launched())};
}

// The same for espeak-ng's own command line, which plays through PulseAudio itself.
double commandLineFirstSound(Bench& bench, const QString& line)
{
    BaselineRun espeak(QStringLiteral("espeak-ng"),
                       {QStringLiteral("-v"), QStringLiteral("pt-br"), line});
    const Clock::time_point sound = bench.waitForSoundFrom(espeak.launched());
    espeak.waitForEnd();
    return milliseconds(sound - espeak.launched());
}

// Launch to the box of a start that ends early, which waits for no voice: the usage text
// without a file, "Arquivo invalido" for a file that cannot be read.
double launchToBox(const QStringList& arguments, const QString& box)
{
    LorvikRun lorvik(arguments);
    const Report shown = lorvik.expect(QStringLiteral("box 0 lorvik|") + box);
    if (!lorvik.waitForEnd())
        throw std::runtime_error("the reader did not end after its box");
    return milliseconds(shown.time - lorvik.launched());
}

void measureEarlyEnds(Bench& bench)
{
    const QString missing = bench.options().scratch + QStringLiteral("/no-such-file.txt");
    const struct {
        QString figure;
        QStringList arguments;
        QString box;
    } ends[] = {
        {QStringLiteral("an early end: launch to the usage box"),
         {},
         QStringLiteral("Use lorvik nomeArq [velocidade]")},
        {QStringLiteral("an early end: launch to \"Arquivo invalido\""),
         {missing},
         QStringLiteral("Arquivo invalido")},
    };
    for (const auto& end : ends) {
        std::vector<double> times;
        for (int run = 0; run < bench.options().runs; ++run)
            times.push_back(launchToBox(end.arguments, end.box));
        bench.table().add({end.figure, inMilliseconds(summarize(times)), QStringLiteral("-"),
                           QStringLiteral("-"), QStringLiteral("no later than before"),
                           std::nullopt});
    }
}

} // namespace

void measureFirstSound(Bench& bench)
{
    const QString line = sentences().first();
    const QString file =
        linesFile(bench.options().scratch, QStringLiteral("first-sound.txt"), {line});
    std::vector<double> lorvik;
    std::vector<double> toSpeak;
    std::vector<double> commandLine;
    // In turns, so that both see the same load on the machine.
    for (int run = 0; run < bench.options().runs; ++run) {
        bench.waitForSilence();
        commandLine.push_back(commandLineFirstSound(bench, line));
        bench.waitForSilence();
        const FirstSound first = lorvikFirstSound(bench, file);
        lorvik.push_back(first.milliseconds);
        toSpeak.push_back(first.toSpeak);
    }
    std::fprintf(stderr, "  of which launch to the line handed to the voice: %s\n",
                 qPrintable(inMilliseconds(summarize(toSpeak))));
    const Summary measured = summarize(lorvik);
    const Summary baseline = summarize(commandLine);
    const double ratio = measured.median / baseline.median;
    bench.table().add({QStringLiteral("first sound: launch to first sample played"),
                       inMilliseconds(measured), "espeak-ng " + inMilliseconds(baseline),
                       asRatio(ratio), QStringLiteral("<= %1").arg(goal), ratio <= goal});
    measureEarlyEnds(bench);
}

} // namespace bench
