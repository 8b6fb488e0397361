#pragma once

#include "bench.h"

#include <QString>

#include <functional>
#include <vector>

namespace bench {

// Presses Space once and returns when the press reached the program.
using PressSpace = std::function<Clock::time_point()>;

// A file of long lines, so that presses fall within speech.
QString longLinesFile(const Bench& bench);

// Presses Space at random points of the speech the program is making, each time going on
// reading with a second press, until the options' number of presses fell within speech: the
// time from each of those to the last sample of speech played, in milliseconds. The sink must
// have been silent when the program started: all it plays is taken for the program's speech.
std::vector<double> delaysToSilence(Bench& bench, const PressSpace& pressSpace);

} // namespace bench
