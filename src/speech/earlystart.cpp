#include "earlystart.h"

#include "espeaksynthesizer.h"
#include "logging.h"
#include "soundoutput.h"
#include "voicechoice.h"

#include <QLocale>

#include <future>
#include <optional>

namespace speech {

namespace {

struct Starting {
    std::unique_ptr<SoundOutput> output;
    // espeak-ng is used from one thread at a time; this thread is the only one to use it
    // until the engine has waited for it.
    std::future<std::unique_ptr<EspeakSynthesizer>> synthesizer;
};

std::optional<Starting>& starting()
{
    static std::optional<Starting> started;
    return started;
}

} // namespace

void startSpeechEarly()
{
    try {
        const int sampleRate = EspeakSynthesizer::startLibrary();
        const QStringList candidates =
            voiceCandidates(configuredVoice(), QLocale::system().uiLanguages());
        // The voice takes longest: its thread goes first, the connection is made meanwhile.
        auto synthesizer = std::async(std::launch::async, [candidates] {
            return std::make_unique<EspeakSynthesizer>(candidates);
        });
        auto output = std::make_unique<SoundOutput>(sampleRate, SoundOutput::Listener{});
        output->connect();
        starting().emplace(Starting{std::move(output), std::move(synthesizer)});
    } catch (const std::exception& error) {
        qCDebug(lcDirectSS) << "no early start:" << error.what();
    }
}

EarlySpeech takeEarlySpeech()
{
    std::optional<Starting> started = std::exchange(starting(), std::nullopt);
    if (!started)
        return {};
    EarlySpeech speech;
    speech.output = std::move(started->output);
    speech.synthesizer = started->synthesizer.get();
    return speech;
}

} // namespace speech
