#pragma once

#include "speech/directss_component.h"

#include <QString>

// The speech engine the listener chose in LORVIK_SPEECH: "espeak-ng" (or nothing), Lorvik's
// own voice and sound stream, or "speech-dispatcher", the desktop's speech service. Call it
// first thing, before Qt starts: Lorvik's own engine starts its voice and sound connection at
// once, while Qt and the window start.
speech::EngineFactory chosenSpeechEngine(const QString& choice);

// The character type the program runs with, once Qt has started and the user's code page is
// read: the one Lorvik's own engine set for espeak-ng as it started (Qt's start set the user's
// again), and a UTF-8 one in any case. Qt takes the C library's texts (strerror's reasons,
// libspeechd's) as UTF-8, and they come in the character type's set.
void setProgramCharacterType();
