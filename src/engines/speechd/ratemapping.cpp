#include "ratemapping.h"

#include "speech/speedlevels.h"

#include <cmath>

// speech-dispatcher's rates run from -100 to 100 whatever the synthesiser; each output module
// turns them into its own. Debian's espeak-ng module (modules/espeak-ng.conf: EspeakMinRate 80,
// EspeakNormalRate 170, EspeakMaxRate 449) makes 80 words per minute of -100, 170 of 0 and
// 449 of 100, in a straight line on each side of 0. The levels are laid out in those words per
// minute, as for Lorvik's own espeak-ng engine up to the normal rate, so that the slow levels feel
// alike in both engines; with another synthesiser they still run from its slowest to its
// fastest.

namespace engines::speechd {

namespace {

namespace speedlevel = speech::speedlevel;

constexpr double slowestWordsPerMinute = 80;
constexpr double normalWordsPerMinute = 170;
constexpr double fastestWordsPerMinute = 449;

int rateOfWordsPerMinute(double wordsPerMinute)
{
    const double span = wordsPerMinute < normalWordsPerMinute
                            ? normalWordsPerMinute - slowestWordsPerMinute
                            : fastestWordsPerMinute - normalWordsPerMinute;
    return int(std::lround(rate::maximum * (wordsPerMinute - normalWordsPerMinute) / span));
}

} // namespace

int serviceRateForLevel(qint32 level)
{
    if (level <= speedlevel::slowest)
        return rate::minimum;
    if (level >= speedlevel::fastest)
        return rate::maximum;
    if (level <= speedlevel::normal) // seven steps of about 11% down to the slowest rate
        return rateOfWordsPerMinute(
            speedlevel::geometricStep(slowestWordsPerMinute, normalWordsPerMinute,
                                      speedlevel::normal - speedlevel::slowest, level));
    // Above the normal level the service's scale has 100 steps for 92 levels, too few for each
    // level to be the same factor faster as in Lorvik's own engine (the first levels would
    // share a rate): each level is one or two units faster, about 3 words per minute.
    return int(std::lround(rate::normal + double(rate::maximum - rate::normal) *
                                              (level - speedlevel::normal) /
                                              (speedlevel::fastest - speedlevel::normal)));
}

} // namespace engines::speechd
