/*
 * Starts the library, voice selection and sound connection in the constructor and joins them in
 * take(), turning standard exceptions into the failure text.
 */
#include "engineparts.h"

#include "voicechoice.h"

namespace engines::espeak {

PartsStart::PartsStart()
{
    try {
        const int sampleRate = EspeakSynthesizer::startLibrary();
        const QStringList candidates = voiceCandidatesForUser();
        // The voice takes longest: its thread goes first, the connection is made meanwhile.
        synthesizer_ = std::async(std::launch::async, [candidates] {
            return std::make_unique<EspeakSynthesizer>(candidates);
        });
        parts_.output = std::make_unique<SoundOutput>(sampleRate);
        parts_.output->connect();
    } catch (const std::exception& error) {
        parts_.failure = QString::fromUtf8(error.what());
    }
}

EngineParts PartsStart::take()
{
    // The fresh object's flag is false, so this recurses only once.
    if (std::exchange(taken_, true))
        return PartsStart().take();
    // Without a future the library failed to start, and failure already holds the reason.
    if (synthesizer_.valid()) {
        try {
            // Blocks until the voice thread finishes, and rethrows what it threw.
            parts_.synthesizer = synthesizer_.get();
        } catch (const std::exception& error) {
            parts_.failure = QString::fromUtf8(error.what());
        }
    }
    if (!parts_.synthesizer)
        parts_.output.reset(); // nothing to play
    return std::move(parts_);
}

} // namespace engines::espeak
