#pragma once

#include "speech/directss_component.h"

#include <QString>

// The speech engine the listener chose in LORVIK_SPEECH: "espeak-ng" (or nothing), Lorvik's
// own voice and sound stream, or "speech-dispatcher", the desktop's speech service. Call it
// first thing: Lorvik's own engine starts its voice and sound connection at once, before the
// window, which takes less time to appear.
speech::EngineFactory chosenSpeechEngine(const QString& choice);
