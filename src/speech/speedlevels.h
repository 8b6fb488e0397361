#pragma once

#include <QtGlobal>

#include <cmath>

// The speed levels every engine maps onto its own rates: two keypad digits give 00 to 99, and
// the command line's default, 7, is the voice's normal rate.
namespace speech::speedlevel {

inline constexpr qint32 slowest = 0;
inline constexpr qint32 normal = 7;
inline constexpr qint32 fastest = 99;

// The rate `step` steps of `steps` along the way from `from` to `to`, each step the same
// factor faster: even to the ear, where equal differences would not be.
inline double geometricStep(double from, double to, qint32 steps, qint32 step)
{
    return from * std::pow(to / from, double(step) / steps);
}

} // namespace speech::speedlevel
