// Reads arbitrary bytes aloud the way the reader reads a line of a file, with the real voice
// synthesising into memory.
//
// The first input byte picks the speed level (its value modulo 100), so that both the plain
// rates and the time-stretched fast ones are used; the rest is the line, decoded as under a
// UTF-8 locale. Checks:
// - the line is synthesised to its end, or until the target stops listening after a few
//   seconds of sound, and no sound comes once the target has said stop;
// - a fixed sentence read right after it, at the same rate, is as long and as loud as it is
//   read after itself, give or take the little espeak-ng carries from one text to the next:
//   nothing in a line (markup, phoneme codes, control characters) may change the voice, the
//   rate or the volume of the lines after it.
// espeak-ng itself is not instrumented: of what goes wrong inside it, only crashes and what
// passes through the sanitizers' interceptors shows.

#include "check.h"

#include "components/component.h"
#include "engines/espeak/espeaksynthesizer.h"
#include "engines/espeak/ratemapping.h"
#include "text/codepage.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

using engines::espeak::EspeakSynthesizer;

namespace {

// The target stops listening after this much sound: enough for several clauses at any rate,
// little enough to keep each input quick.
constexpr qint64 listenedSeconds = 3;
constexpr qint64 unlimited = std::numeric_limits<qint64>::max();

// A plain sentence, read after every line.
const QString referenceSentence = QStringLiteral("O rato roeu a roupa do rei de Roma.");

// How far the sentence's length and loudness may drift with what came before it. espeak-ng
// keeps a little state from one text to the next: after an abandoned text or a line of odd
// characters the sentence came out up to about 4.5% longer or shorter (at the slow rates its
// length also shifts by a few ms for good after an abandoned text). Its loudness stays within
// 1% at the plain rates, but the time-stretcher of the fast ones, which cuts whole pitch
// periods, makes it vary by up to about 8% from one reading to the next. A line that reached
// the engine as markup or as a command moves them far more: an "x-slow" prosody or an
// embedded speed halves or doubles the length, an embedded volume scales the loudness.
constexpr double lengthTolerance = 0.06;
constexpr double loudnessTolerance = 0.15;

EspeakSynthesizer& synthesizer()
{
    static EspeakSynthesizer voice({QStringLiteral("pt-br")});
    return voice;
}

struct Reading {
    bool finished = false;
    qint64 samples = 0;
    double energy = 0;            // the sum of the squared samples
    bool stopped = false;         // the target said stop
    bool calledAfterStop = false; // and sound came all the same

    double loudness() const { return samples > 0 ? std::sqrt(energy / double(samples)) : 0; }
};

// Reads text, listening to at most listened samples of it.
Reading read(const QString& text, int wordsPerMinute, qint64 listened)
{
    Reading reading;
    try {
        reading.finished =
            synthesizer().synthesize(text, wordsPerMinute, [&](std::span<const qint16> samples) {
                reading.calledAfterStop = reading.calledAfterStop || reading.stopped;
                reading.samples += qint64(samples.size());
                for (const qint16 sample : samples)
                    reading.energy += double(sample) * sample;
                reading.stopped = reading.samples >= listened;
                return !reading.stopped;
            });
    } catch (const components::ComponentError& error) {
        FUZZ_CHECK(false, "%d wpm, %lld characters: %s", wordsPerMinute, qlonglong(text.size()),
                   error.what());
    }
    return reading;
}

// The sentence read after itself, once per rate.
const Reading& referenceReading(int wordsPerMinute)
{
    static std::map<int, Reading> readings;
    const auto known = readings.find(wordsPerMinute);
    if (known != readings.end())
        return known->second;
    read(referenceSentence, wordsPerMinute, unlimited);
    const Reading reading = read(referenceSentence, wordsPerMinute, unlimited);
    FUZZ_CHECK(reading.finished && reading.samples > 0,
               "the sentence alone gave no sound at %d wpm", wordsPerMinute);
    return readings[wordsPerMinute] = reading;
}

qint64 milliseconds(qint64 samples)
{
    return samples * 1000 / synthesizer().sampleRate();
}

bool near(double value, double expected, double tolerance)
{
    return std::abs(value - expected) <= tolerance * expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int wordsPerMinute = engines::espeak::wordsPerMinuteForLevel(data[0] % 100);
    static const text::CodePage utf8Locale("UTF-8");
    const QString line = utf8Locale.toUnicode(
        QByteArrayView(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1)));
    const Reading& alone = referenceReading(wordsPerMinute);

    const Reading reading =
        read(line, wordsPerMinute, listenedSeconds * synthesizer().sampleRate());
    FUZZ_CHECK(reading.finished == !reading.stopped,
               "%d wpm, %lld characters: %s after %lld ms of sound", wordsPerMinute,
               qlonglong(line.size()), reading.finished ? "finished" : "abandoned",
               qlonglong(milliseconds(reading.samples)));
    FUZZ_CHECK(!reading.calledAfterStop, "%d wpm: sound kept coming after the target said stop",
               wordsPerMinute);

    const Reading next = read(referenceSentence, wordsPerMinute, unlimited);
    FUZZ_CHECK(next.finished, "%d wpm: the sentence after the line was not finished",
               wordsPerMinute);
    FUZZ_CHECK(near(double(next.samples), double(alone.samples), lengthTolerance),
               "%d wpm: the sentence after the line took %lld ms, after itself %lld ms",
               wordsPerMinute, qlonglong(milliseconds(next.samples)),
               qlonglong(milliseconds(alone.samples)));
    FUZZ_CHECK(near(next.loudness(), alone.loudness(), loudnessTolerance),
               "%d wpm: the sentence after the line had a loudness of %.0f, after itself %.0f",
               wordsPerMinute, next.loudness(), alone.loudness());
    return 0;
}
