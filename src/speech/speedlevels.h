#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <cmath>

// The speed levels every engine maps onto its own rates: two keypad digits give 00 to 99, and
// the command line's default, 7, is the voice's normal rate.
namespace speech::speedlevel {

inline constexpr qint32 slowest = 0;
inline constexpr qint32 normal = 7;
inline constexpr qint32 fastest = 99;

// The level a command line's speed argument gives: the program's number reading (leading
// blanks, a sign, decimal or "$"/"0x" hexadecimal), and the normal level when it is not a
// number. Any number is kept as it is; each engine takes levels beyond the ends as the nearest.
qint32 fromArgument(QByteArrayView argument);

// The rate `step` steps of `steps` along the way from `from` to `to`, each step the same
// factor faster: even to the ear, where equal differences would not be.
inline double geometricStep(double from, double to, qint32 steps, qint32 step)
{
    return from * std::pow(to / from, double(step) / steps);
}

} // namespace speech::speedlevel
