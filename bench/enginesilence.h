#pragma once

#include <QString>

namespace bench {

// The silence espeak-ng itself puts before and after a line spoken alone, in milliseconds:
// what a listener hears between two lines even from a reader that wastes no time.
struct EngineSilence {
    double leading = 0;
    double trailing = 0; // the closing pause
};

// Synthesises the line in memory, in the reader's voice (Brazilian Portuguese) at that rate,
// and finds its silences with the same threshold the sink monitor uses for sound.
EngineSilence engineSilence(const QString& line, int wordsPerMinute);

} // namespace bench
