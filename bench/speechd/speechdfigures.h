#pragma once

#include "bench.h"

namespace bench {

// Each measures the speech-dispatcher engine (LORVIK_SPEECH=speech-dispatcher) against the
// service's own clients on the same service, and adds its rows to the table.

// A Space press reaching the program to the last sample played, against `spd-say -C` run
// while `spd-say` speaks.
void measureServiceKeyToSilence(Bench& bench);
// The silence between lines, against a plain libspeechd client that says each line when the
// one before has ended.
void measureServiceLineGaps(Bench& bench);
// Launch to the first sample played, against `spd-say`.
void measureServiceFirstSound(Bench& bench);

} // namespace bench
