#pragma once

#include <memory>

namespace speech {

class EspeakSynthesizer;
class SoundOutput;

// Before the first word can sound, espeak-ng must read its voice list and set up its output,
// and the sound server must be reached: longer than Qt and the window take to start. The
// program starts them at once, and the speech engine that comes with the window takes them.
struct EarlySpeech {
    std::unique_ptr<EspeakSynthesizer> synthesizer; // its voice chosen
    std::unique_ptr<SoundOutput> output;            // connecting, with no listener yet
};

// Starts espeak-ng here (it sets the process's character type, so the caller has read what
// it needs of the locale first), starts connecting to the sound server, and chooses the voice
// on a thread of its own. Call it once, on the GUI thread, after Qt has set the locale. When
// anything fails the engine starts as it would without this, and reports why when it speaks.
void startSpeechEarly();

// What startSpeechEarly() made, once the voice is chosen; empty when the program did not
// start early or the engine took it already. Throws hosting::ComponentError when no voice
// could be had.
EarlySpeech takeEarlySpeech();

} // namespace speech
