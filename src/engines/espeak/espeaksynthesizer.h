#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <span>

namespace engines::espeak {

// espeak-ng in its synchronous mode: the calling thread synthesises a text and gets the sound
// block by block as it is made. The library is not thread-safe and keeps one global state, so
// every synthesizer in the process goes through it one at a time; the owner of a synthesizer
// calls it from one thread at a time.
class EspeakSynthesizer {
public:
    // Takes a block of samples; returns false to abandon the text.
    using SampleSink = std::function<bool(std::span<const qint16> samples)>;

    // Starts espeak-ng (once per process) and selects the first of the voices it knows.
    // Throws components::ComponentError when espeak-ng cannot start or knows none of them.
    explicit EspeakSynthesizer(const QStringList& voiceCandidates);

    // The first part of that start, which sets the process's character type for espeak-ng,
    // on its own: the sample rate is known from here on. Throws components::ComponentError when
    // espeak-ng cannot start.
    static int startLibrary();
    // Sets the character type espeak-ng chose at its start again, after a setlocale (Qt's own
    // start) undid it. Nothing before espeak-ng has started.
    static void restoreCharacterType();

    int sampleRate() const { return sampleRate_; }
    const QString& voice() const { return voice_; }

    // Speaks text as plain text at the rate, handing the sound to sink as it is made. Returns
    // false when sink abandoned the text (within one block), true when the whole text,
    // closing pause included, went to sink. Throws components::ComponentError when espeak-ng fails.
    bool synthesize(const QString& text, int wordsPerMinute, const SampleSink& sink);

private:
    QString voice_;
    int sampleRate_ = 0;
};

// The text with every C0 control character and DEL turned into a space: espeak-ng gives some
// of them a meaning of its own, and a line of a file must only ever be read.
QString withoutControlCharacters(QString text);

} // namespace engines::espeak
