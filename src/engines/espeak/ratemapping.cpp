#include "ratemapping.h"

#include "speech/speedlevels.h"

#include <cmath>

// Why maximum is 1350. espeak-ng's own scale ends at 450 wpm (speak_lib.h: espeakRATE_MAXIMUM,
// "Values 80 to 450"); it takes faster rates all the same, and from 450 on it speeds its
// sound up with a time-stretcher, the sonic library: Debian's libespeak-ng1 depends on
// libsonic0, espeak-ng's changelog (/usr/share/doc/espeak-ng) says it uses "the system's sonic
// library", and the sound changes at 450 (below). sonic works one pitch period at a time, as
// sonic.h (libsonic-dev 0.2.0) describes its method. Measured with libespeak-ng
// 1.51+dfsg-10+deb12u2 and the pt-br voice, by a small program that synthesised "O rato roeu a
// roupa do rei de Roma e a rainha ficou furiosa." and counted its samples: 481 ms at 1350 wpm,
// 321 at 2000, 153 at 4000, 71 at 8000 and 11 at 10000, so durations keep falling in
// proportion up to about 8000 wpm and then collapse. The limit itself is reckoned, not
// measured: past about three times 450 wpm a short phoneme, three or four periods of a
// ~100 Hz voice at 450 wpm, keeps less than one period and is no longer heard at all.

namespace engines::espeak {

namespace {

namespace speedlevel = speech::speedlevel;

// Up to 449 wpm espeak-ng shortens its own phonemes and pauses. From 450 on it synthesises
// more slowly and speeds the sound up with sonic instead, which starts out slower. Measured as
// above: the sentence above takes about 1430 ms at 449 wpm, 1465 at 450, 1431 at 460 and 1400
// at 470 (espeak-ng carries a little state from one text to the next: a few ms either way).
// Of nine ordinary sentences, five were already faster at 450 than at 449, and the others as
// fast again by 458, 461, 461 and 473 wpm; each was faster at 476 (level 51) than at 445
// (level 50). Lines that are mostly pauses are not (a two-word heading caught up by 555, a
// list of numbers with commas by 587). Rates from 450 up to 469 are therefore never used.
constexpr int fastestPlainRate = 449;
constexpr int firstBoostedRateAsFastAsPlain = 470;

// Above the normal level each level is the same factor faster to the ear (about 2.2%), which
// feels even and keeps fine steps at the speeds people use. "To the ear" means that the
// boosted rates count as slower than their number by 449/470, so the skipped band costs no
// level and no step is bigger or smaller than its neighbours.
constexpr double boostedToHeard = double(fastestPlainRate) / firstBoostedRateAsFastAsPlain;
constexpr double heardMaximum = rate::maximum * boostedToHeard;

int rateHeardAs(double heardRate)
{
    if (heardRate <= fastestPlainRate)
        return int(std::lround(heardRate));
    return int(std::lround(heardRate / boostedToHeard));
}

} // namespace

int wordsPerMinuteForLevel(qint32 level)
{
    if (level <= speedlevel::slowest)
        return rate::minimum;
    if (level >= speedlevel::fastest)
        return rate::maximum;
    if (level <= speedlevel::normal) // seven steps of about 12% down to the slowest rate
        return int(std::lround(speedlevel::geometricStep(
            rate::minimum, rate::normal, speedlevel::normal - speedlevel::slowest, level)));
    return rateHeardAs(speedlevel::geometricStep(rate::normal, heardMaximum,
                                                 speedlevel::fastest - speedlevel::normal,
                                                 level - speedlevel::normal));
}

} // namespace engines::espeak
