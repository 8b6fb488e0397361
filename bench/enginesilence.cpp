/*
 * Gathers the blocks of one synthesised line into a single buffer and scans it from both ends for
 * the first sample that counts as sound. The synthesizer is made on the first call and kept for
 * later ones.
 */
#include "enginesilence.h"

#include "engines/espeak/espeaksynthesizer.h"
#include "sinkmonitor.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

engines::espeak::EspeakSynthesizer& synthesizer()
{
    static engines::espeak::EspeakSynthesizer voice({QStringLiteral("pt-br")});
    return voice;
}

bool isSound(qint16 sample)
{
    return std::abs(int(sample)) > testsupport::SinkMonitor::soundThreshold;
}

} // namespace

EngineSilence engineSilence(const QString& line, int wordsPerMinute)
{
    std::vector<qint16> samples;
    synthesizer().synthesize(line, wordsPerMinute, [&](std::span<const qint16> block) {
        samples.insert(samples.end(), block.begin(), block.end());
        return true;
    });
    const auto first = std::find_if(samples.begin(), samples.end(), isSound);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), isSound);
    // One check serves both scans: when the forward one finds no sound, neither does the backward
    // one.
    if (first == samples.end())
        throw std::runtime_error("espeak-ng made no sound for \"" + line.toStdString() + "\"");
    // At a rate of 22050, for example, 2205 samples before the first sound give 100 ms of leading
    // silence.
    const double millisecondsPerSample = 1000.0 / synthesizer().sampleRate();
    return {double(first - samples.begin()) * millisecondsPerSample,
            double(last - samples.rbegin()) * millisecondsPerSample};
}

} // namespace bench
