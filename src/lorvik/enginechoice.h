#pragma once

#include "speech/directss_component.h"

#include <QString>

// The speech engine the listener chose in LORVIK_SPEECH: "espeak-ng" (or nothing), Lorvik's
// own voice and sound stream, or "speech-dispatcher", the desktop's speech service. Call it
// first thing, before Qt starts: Lorvik's own engine starts its voice and sound connection at
// once, while Qt and the window start.
speech::EngineFactory chosenSpeechEngine(const QString& choice);

// Lorvik's own engine set the process's character type for espeak-ng as it started; Qt's start
// sets the user's again. Call it once Qt has started and the user's code page is read.
void restoreEngineCharacterType();
