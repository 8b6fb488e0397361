#include "espeaksynthesizer.h"

#include "components/component.h"
#include "logging.h"
#include "logging/categories.h"
#include "messages/messages.h"

#include <QScopeGuard>

#include <espeak-ng/espeak_ng.h>

#include <atomic>
#include <clocale>
#include <exception>
#include <mutex>

Q_LOGGING_CATEGORY(lcEspeak, logging::engine::espeak, QtInfoMsg)

namespace engines::espeak {

namespace {

// Sound comes back in blocks this long; a text is abandoned at the end of the block in hand.
constexpr int blockMilliseconds = 10;

// espeak-ng's global state, and what the synthesis in progress needs in the library's
// callback. Everything here is guarded by libraryMutex().
struct Library {
    bool initialized = false; // espeak-ng's data is read
    bool started = false;     // and its output is set up
    int sampleRate = 0;
    QByteArray currentVoice;
    const EspeakSynthesizer::SampleSink* sink = nullptr;
    bool abandoned = false;
    std::exception_ptr sinkFailure;
};

// The LC_CTYPE espeak-ng set for itself as it started. Kept apart from the library's state,
// and published once, so that it is read without the library's lock, which the choice of a
// voice holds for milliseconds.
struct CharacterType {
    QByteArray name;
    std::atomic<bool> known = false;
};

CharacterType& characterType()
{
    static CharacterType chosen;
    return chosen;
}

std::mutex& libraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

Library& library()
{
    static Library state;
    return state;
}

QString statusMessage(espeak_ng_STATUS status)
{
    char buffer[512] = {};
    espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
    return QString::fromLocal8Bit(buffer);
}

[[noreturn]] void fail(const QString& what, espeak_ng_STATUS status)
{
    throw components::ComponentError(
        QStringLiteral("%1 (%2)").arg(what, statusMessage(status)).toStdString());
}

// Called by espeak-ng, inside espeak_ng_Synthesize, on the synthesising thread; the library
// lock is held by synthesize() further up the stack. Nothing may be thrown through the
// library's C frames, so a failure of the sink is kept and rethrown after it returns.
int onSamples(short* samples, int count, espeak_EVENT* /*events*/)
{
    Library& state = library();
    if (!samples || count <= 0)
        return 0;
    try {
        if ((*state.sink)(std::span<const qint16>(samples, size_t(count))))
            return 0;
    } catch (...) {
        state.sinkFailure = std::current_exception();
    }
    state.abandoned = true;
    return 1; // espeak-ng stops this text
}

// espeak-ng's own start: it reads its phoneme data, and sets the process's character type
// (LC_CTYPE) to C.UTF-8 for its own use of the C library, whatever it was before. Neither
// espeak_ng.h nor speak_lib.h says so; measured with libespeak-ng 1.51+dfsg-10+deb12u2 by a
// small program that printed setlocale(LC_CTYPE, nullptr) around espeak_ng_Initialize:
// "C" became "C.UTF-8", and so did "pt_BR.ISO-8859-1".
void initialize(Library& state)
{
    if (state.initialized)
        return;
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    espeak_ng_ClearErrorContext(&context);
    if (status != ENS_OK)
        fail(messages::shown(messages::Id::EspeakNotStarted), status);
    state.sampleRate = espeak_ng_GetSampleRate();
    state.initialized = true;
    if (!characterType().known) {
        characterType().name = std::setlocale(LC_CTYPE, nullptr);
        characterType().known.store(true, std::memory_order_release);
    }
}

void start(Library& state)
{
    if (state.started)
        return;
    initialize(state);
    const espeak_ng_STATUS status =
        espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, blockMilliseconds, nullptr);
    if (status != ENS_OK)
        fail(messages::shown(messages::Id::EspeakNotStarted), status);
    espeak_SetSynthCallback(&onSamples);
    state.started = true;
    qCDebug(lcEspeak) << "espeak-ng started, sample rate" << state.sampleRate;
}

bool trySelectVoice(Library& state, const QByteArray& voice)
{
    if (state.currentVoice == voice)
        return true;
    if (espeak_ng_SetVoiceByName(voice.constData()) != ENS_OK)
        return false;
    state.currentVoice = voice;
    return true;
}

QString quotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

} // namespace

QString withoutControlCharacters(QString text)
{
    for (QChar& character : text) {
        if (character.unicode() < 0x20 || character.unicode() == 0x7f)
            character = QLatin1Char(' ');
    }
    return text;
}

int EspeakSynthesizer::startLibrary()
{
    std::lock_guard lock(libraryMutex());
    Library& state = library();
    initialize(state);
    return state.sampleRate;
}

void EspeakSynthesizer::restoreCharacterType()
{
    const CharacterType& chosen = characterType();
    if (chosen.known.load(std::memory_order_acquire))
        std::setlocale(LC_CTYPE, chosen.name.constData());
}

EspeakSynthesizer::EspeakSynthesizer(const QStringList& voiceCandidates)
{
    std::lock_guard lock(libraryMutex());
    Library& state = library();
    start(state);
    sampleRate_ = state.sampleRate;
    for (const QString& candidate : voiceCandidates) {
        if (trySelectVoice(state, candidate.toUtf8())) {
            voice_ = candidate;
            qCDebug(lcEspeak) << "voice" << voice_;
            return;
        }
    }
    throw components::ComponentError(
        messages::shown(messages::Id::UnknownVoice).arg(quotedList(voiceCandidates)).toStdString());
}

bool EspeakSynthesizer::synthesize(const QString& text, int wordsPerMinute, const SampleSink& sink)
{
    std::lock_guard lock(libraryMutex());
    Library& state = library();
    // Another synthesizer in the process may have chosen another voice since.
    if (!trySelectVoice(state, voice_.toUtf8()))
        throw components::ComponentError(
            messages::shown(messages::Id::UnknownVoiceNamed).arg(voice_).toStdString());
    if (const auto status = espeak_ng_SetParameter(espeakRATE, wordsPerMinute, 0); status != ENS_OK)
        fail(messages::shown(messages::Id::RateRefused).arg(wordsPerMinute), status);

    // Plain UTF-8 text only, never SSML or phoneme input, so nothing in a file can act as a
    // command to the engine. The closing pause keeps consecutive lines apart.
    const QByteArray utf8 = withoutControlCharacters(text).toUtf8();
    state.sink = &sink;
    state.abandoned = false;
    state.sinkFailure = nullptr;
    const auto clear = qScopeGuard([&state] { state.sink = nullptr; });
    const espeak_ng_STATUS status =
        espeak_ng_Synthesize(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                             espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
    if (state.sinkFailure)
        std::rethrow_exception(std::exchange(state.sinkFailure, nullptr));
    if (state.abandoned)
        return false;
    if (status != ENS_OK)
        fail(messages::shown(messages::Id::SynthesisFailed), status);
    return true;
}

} // namespace engines::espeak
