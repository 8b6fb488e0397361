#include "ratemapping.h"

#include <cmath>

// Why maximum is 1350: from 450 wpm on espeak-ng synthesises at a slower rate and speeds the
// sound up with the sonic library, which drops whole pitch periods to do it. Durations keep
// falling in proportion up to about 8000 wpm (and collapse at 10000), but past about three
// times the fastest un-boosted rate (3 x 450) a short phoneme, three or four periods of a
// ~100 Hz voice at 450 wpm, keeps less than one period and is no longer heard at all.


namespace engines::espeak {

namespace {

// The keyboard's two digits give 0 to 99; the command line's default level is 7.
constexpr qint32 slowestLevel = 0;
constexpr qint32 normalLevel = 7;
constexpr qint32 fastestLevel = 99;

// Up to 449 wpm espeak-ng shortens its own phonemes and pauses. From 450 on it synthesises
// more slowly and speeds the sound up with sonic instead, which starts out slower: with
// libespeak-ng 1.51 and the pt-br voice, "O rato roeu a roupa do rei de Roma e a rainha ficou
// furiosa." takes 1430 ms at 449 wpm, 1469 ms at 450, 1431 ms at 460 and 1404 ms at 470. Each
// of nine ordinary sentences was as fast again as at 449 by 464 wpm at the latest; lines that
// are mostly pauses are not (a two-word heading by 538, a list of numbers with commas by 590).
// Rates from 450 up to 469 are therefore never used.
constexpr int fastestPlainRate = 449;
constexpr int firstBoostedRateAsFastAsPlain = 470;

// Above the normal level each level is the same factor faster to the ear (about 2.2%), which
// feels even and keeps fine steps at the speeds people use. "To the ear" means that the
// boosted rates count as slower than their number by 449/470, so the skipped band costs no
// level and no step is bigger or smaller than its neighbours.
constexpr double boostedToHeard = double(fastestPlainRate) / firstBoostedRateAsFastAsPlain;
constexpr double heardMaximum = rate::maximum * boostedToHeard;

double geometricStep(double from, double to, qint32 steps, qint32 step)
{
    return from * std::pow(to / from, double(step) / steps);
}

int rateHeardAs(double heardRate)
{
    if (heardRate <= fastestPlainRate)
        return int(std::lround(heardRate));
    return int(std::lround(heardRate / boostedToHeard));
}

} // namespace

int wordsPerMinuteForLevel(qint32 level)
{
    if (level <= slowestLevel)
        return rate::minimum;
    if (level >= fastestLevel)
        return rate::maximum;
    if (level <= normalLevel) // seven steps of about 12% down to the slowest rate
        return int(std::lround(
            geometricStep(rate::minimum, rate::normal, normalLevel - slowestLevel, level)));
    return rateHeardAs(
        geometricStep(rate::normal, heardMaximum, fastestLevel - normalLevel, level - normalLevel));
}

} // namespace engines::espeak
