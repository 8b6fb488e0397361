#pragma once

#include "espeaksynthesizer.h"
#include "soundoutput.h"

#include <QString>

#include <future>
#include <memory>

namespace engines::espeak {

// What an engine speaks with: espeak-ng with a voice chosen, and the sound output. Before the
// first word can sound, espeak-ng must read its voice list and the sound server must be
// reached, which takes about as long as Qt and the window take to start: the program starts
// them first thing, before Qt, and the engine made with the window takes them at its first
// text.
struct EngineParts {
    std::unique_ptr<EspeakSynthesizer> synthesizer; // none when espeak-ng could not start
    std::unique_ptr<SoundOutput> output;            // connecting
    QString failure;                                // why there is no synthesizer
};

// Starts the parts: espeak-ng at once, on this thread (it sets the process's character type:
// a setlocale after it, such as Qt's at its start, is to be followed by
// EspeakSynthesizer::restoreCharacterType()), the voice on a thread of its own, and the
// connection to the sound server meanwhile. Make it on the GUI thread, where the output is to
// live.
class PartsStart {
public:
    PartsStart();
    PartsStart(const PartsStart&) = delete;
    PartsStart& operator=(const PartsStart&) = delete;

    // The parts, once the voice is chosen. The first call hands over what started here; any
    // later one starts the parts afresh.
    EngineParts take();

private:
    EngineParts parts_;
    std::future<std::unique_ptr<EspeakSynthesizer>> synthesizer_;
    bool taken_ = false;
};

} // namespace engines::espeak
