#pragma once

#include "engines/espeak/engineparts.h"
#include "engines/espeak/espeakengine.h"

#include <memory>

// An espeak-ng engine as the program makes one, with its parts started now.
inline std::unique_ptr<speech::SpeechEngine> espeakEngine()
{
    return std::make_unique<engines::espeak::EspeakEngine>(engines::espeak::PartsStart().take());
}
