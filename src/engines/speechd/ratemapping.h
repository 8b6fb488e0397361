#pragma once

#include <QtGlobal>

// The speech service's own scale of speaking rates, and how the reader's speed levels pick one.
namespace engines::speechd::rate {

inline constexpr int minimum = -100;
inline constexpr int normal = 0; // the rate of the voice the listener set up
inline constexpr int maximum = 100;

} // namespace engines::speechd::rate

namespace engines::speechd {

// The service's rate for a speed level. Any level is taken: 0 is the slowest rate, 7 the
// normal one, 99 the fastest, and levels beyond either end are clamped. Each level from 0 to
// 99 is faster than the one below it.
int serviceRateForLevel(qint32 level);

} // namespace engines::speechd
