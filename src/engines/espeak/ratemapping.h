#pragma once

#include <QtGlobal>

// Speaking rates in words per minute, as espeak-ng counts them, and how the reader's speed
// levels pick one.
namespace engines::espeak::rate {

// espeak-ng's slowest rate: it raises anything slower to this.
inline constexpr int minimum = 80;
// espeak-ng's own default rate, the one its voices are tuned for.
inline constexpr int normal = 175;
// The fastest rate at which espeak-ng still says every sound (see ratemapping.cpp).
inline constexpr int maximum = 1350;

} // namespace engines::espeak::rate

namespace engines::espeak {

// The rate for a speed level. Any level is taken: 0 is the slowest rate, 7 the normal one,
// 99 the fastest, and levels beyond either end are clamped. Each level is at least as fast to
// the ear as the one below it.
int wordsPerMinuteForLevel(qint32 level);

} // namespace engines::espeak
