/*
 * Measures a reader speaking through a speech-dispatcher service against spd-say and a bare
 * libspeechd client: how soon sound stops after a key, how long lines lie apart, how soon the
 * first sound comes. Each public function first builds a ThroughTheService, whose environment must
 * be in place before the programs and the client start. The helpers then take moments from program
 * reports or the local clock and look them up in the bench's sound recording, which must therefore
 * share that clock. The resulting milliseconds are summarized and added to the bench's table.
 */
#include "figures.h"
#include "plainclient.h"
#include "speechservice.h"
#include "texts.h"

#include <QProcessEnvironment>
#include <QThread>

#include <cstdio>
#include <random>
#include <stdexcept>

namespace bench {

namespace {

constexpr double silenceGoal = 30;     // milliseconds, median
constexpr double firstSoundGoal = 1.0; // times spd-say's: ahead of it
// Sound that played up to this long after the key still belongs to the line it cut.
constexpr auto settleAfterKey = 500ms;
constexpr int readings = 2;

// For as long as it lasts, the reader speaks through a speech-dispatcher of the benchmarks' own
// (playing on the sound server PULSE_SERVER names), and so do spd-say and the plain client:
// all of them through the same service, side by side. Each figure has a service of its own,
// ended with the figure.
class ThroughTheService {
public:
    ThroughTheService()
    {
        // Nothing in the environment has changed yet, so throwing here, which skips the
        // destructor, leaves nothing to restore.
        if (!service_.start())
            throw std::runtime_error("the speech service did not start");
        for (const QString& assignment :
             service_.clientEnvironment() + QStringList{"LORVIK_SPEECH=speech-dispatcher"}) {
            // Only the first equals sign splits an assignment: "A=b=c" gives the name "A" and the
            // value "b=c".
            const QByteArray name = assignment.section(u'=', 0, 0).toUtf8();
            // The old value must be saved before qputenv overwrites it. An unset variable is kept
            // as nullopt, apart from one set to an empty value, so that the destructor knows
            // whether to put it back or remove it.
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                      : std::nullopt);
            qputenv(name, assignment.section(u'=', 1).toUtf8());
        }
    }
    ~ThroughTheService()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    ThroughTheService(const ThroughTheService&) = delete;
    ThroughTheService& operator=(const ThroughTheService&) = delete;

private:
    SpeechService service_; // ends after the environment is restored
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

// Returns at once when the moment has already passed, which can happen if the sound was noticed
// late.
void sleepUntil(Clock::time_point t)
{
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(t - Clock::now());
    if (left > 0us)
        QThread::usleep(left.count());
}

// Waits for the first sound from `since` on and picks a moment 100 to 2500 ms after it, both ends
// included. It does not sleep until then, and the moment may fall into a silence; soundAfter finds
// that out.
Clock::time_point randomPointOfSpeech(Bench& bench, Clock::time_point since, std::mt19937& random)
{
    const Clock::time_point sound = bench.waitForSoundFrom(since);
    std::uniform_int_distribution<int> into(100, 2500);
    return sound + std::chrono::milliseconds(into(random));
}

// How long sound went on after `from`, or nothing when none was playing then.
std::optional<double> soundAfter(Bench& bench, Clock::time_point from)
{
    // The recording has to reach the end of the settling time before it is searched, or the last
    // sound could still be missing from it.
    bench.waitForRecordingUntil(from + settleAfterKey);
    const auto last = bench.monitor().soundEndBefore(from + settleAfterKey);
    if (!last || *last <= from)
        return std::nullopt;
    // With the key at 10.000 s and the last sound ending at 10.180 s the result is 180 ms; had
    // that sound ended at 9.900 s, there would be no result.
    return milliseconds(*last - from);
}

std::vector<double> lorvikSilences(Bench& bench, const QString& file, std::mt19937& random)
{
    std::vector<double> delays;
    LorvikRun lorvik({file});
    lorvik.expect("window");
    // Counts measured delays, not key presses: a press that met silence adds nothing and the round
    // is repeated.
    while (int(delays.size()) < bench.options().presses) {
        sleepUntil(randomPointOfSpeech(bench, Clock::now() - 1ms, random));
        const Report key = lorvik.press(QStringLiteral("space"));
        // This waits out the settling time before the second press, so the sound of the resumed
        // reading cannot be taken for the tail of the line that was cut.
        const auto delay = soundAfter(bench, key.time);
        lorvik.press(QStringLiteral("space")); // reads on, from the next line
        if (delay)
            delays.push_back(*delay);
    }
    lorvik.close();
    return delays;
}

std::vector<double> spdSaySilences(Bench& bench, const QString& line, std::mt19937& random)
{
    std::vector<double> delays;
    while (int(delays.size()) < bench.options().presses) {
        bench.waitForSilence();
        BaselineRun say(QStringLiteral("spd-say"), {line});
        sleepUntil(randomPointOfSpeech(bench, say.launched(), random));
        BaselineRun cancel(QStringLiteral("spd-say"), {QStringLiteral("-C")});
        // Timed from the launch of the cancelling process, so its start-up and its connection to
        // the service are part of the delay.
        if (const auto delay = soundAfter(bench, cancel.launched()))
            delays.push_back(*delay);
        cancel.waitForEnd();
        say.waitForEnd();
    }
    return delays;
}

std::vector<double> plainCancelSilences(Bench& bench, const QString& line, std::mt19937& random)
{
    std::vector<double> delays;
    // One connection serves all rounds, so connecting is in none of the delays.
    PlainClient client;
    while (int(delays.size()) < bench.options().presses) {
        bench.waitForSilence();
        const Clock::time_point said = Clock::now();
        client.say(line);
        sleepUntil(randomPointOfSpeech(bench, said, random));
        // Taken before the call, so that the time spent inside cancel counts too.
        const Clock::time_point cancelled = Clock::now();
        client.cancel();
        if (const auto delay = soundAfter(bench, cancelled))
            delays.push_back(*delay);
    }
    return delays;
}

// The silences between consecutive lines: each line's end was told (TextDataDone, END) once
// its sound had played, and the next was said only then, so that moment lies in the silence.
// Also, for each, how much of it came before that moment.
struct Gaps {
    std::vector<double> silences;
    std::vector<double> beforeEnd;
};

// Takes the ends in time order and yields one gap fewer than there are lines, since nothing
// follows the last. If sound stops at 5.000 s, the end is told at 5.040 s and sound returns at
// 5.100 s, the silence is 100 ms, 40 of them before the end.
Gaps gapsAround(Bench& bench, const std::vector<Clock::time_point>& ends)
{
    bench.waitForRecordingUntil(Clock::now());
    Gaps gaps;
    // Adding to `line` rather than subtracting from the unsigned size keeps an empty list from
    // wrapping around to a huge count.
    for (size_t line = 0; line + 1 < ends.size(); ++line) {
        const auto before = bench.monitor().soundEndBefore(ends[line]);
        const auto after = bench.monitor().soundStartFrom(ends[line]);
        if (!before || !after)
            throw std::runtime_error("a line was not heard");
        gaps.silences.push_back(milliseconds(*after - *before));
        gaps.beforeEnd.push_back(milliseconds(ends[line] - *before));
    }
    return gaps;
}

std::vector<Clock::time_point> lorvikLineEnds(Bench& bench, const QString& file, qsizetype lines)
{
    bench.waitForSilence();
    LorvikRun lorvik({file});
    // Waits for one more report at a time, each with its own 30 s, so the limit holds per line and
    // not for the whole text.
    while (qsizetype(lorvik.reportsMatching("speech TextDataDone").size()) < lines)
        lorvik.expect({"speech TextDataDone"}, lorvik.reportCount(), 30s);
    std::vector<Clock::time_point> ends;
    for (const Report& done : lorvik.reportsMatching("speech TextDataDone"))
        ends.push_back(done.time);
    lorvik.close();
    return ends;
}

void append(std::vector<double>& to, const std::vector<double>& values)
{
    to.insert(to.end(), values.begin(), values.end());
}

// Needs silence before the launch: sound left over from an earlier run would be taken for the new
// program's first.
double launchToSound(Bench& bench, Clock::time_point launched)
{
    return milliseconds(bench.waitForSoundFrom(launched) - launched);
}

} // namespace

void measureServiceKeyToSilence(Bench& bench)
{
    const ThroughTheService service;
    QStringList lines;
    // The sentences repeat in turn. Each round of lorvikSilences moves on to a later line, so the
    // file must have more lines than there are rounds.
    for (int line = 0; line < 200; ++line)
        lines << longSentences()[line % longSentences().size()];
    const QString file =
        linesFile(bench.options().scratch, QStringLiteral("long-lines.txt"), lines);
    // The three measurements draw from this one generator in turn, so their order, and each
    // repeated round, decides which moments the later ones get.
    std::mt19937 random(20240601); // the same presses on every run

    bench.waitForSilence();
    const std::vector<double> lorvik = lorvikSilences(bench, file, random);
    const std::vector<double> spdSay = spdSaySilences(bench, longSentences().first(), random);
    const std::vector<double> plain = plainCancelSilences(bench, longSentences().first(), random);
    const Summary measured = summarize(lorvik);
    const Summary baseline = summarize(spdSay);
    // Both conditions must hold: 25 ms against 40 passes, while 25 ms against 20 fails although it
    // is under the limit in milliseconds.
    bench.table().add({QStringLiteral("speech-dispatcher: key to silence"),
                       inMilliseconds(measured), "spd-say -C " + inMilliseconds(baseline),
                       asRatio(measured.median / baseline.median),
                       QStringLiteral("<= %1 ms, <= 1").arg(silenceGoal),
                       measured.median <= silenceGoal && measured.median <= baseline.median});
    // What the service itself takes to fall silent, with no program to start.
    const Summary floor = summarize(plain);
    // A row for comparison only, with neither goal nor verdict.
    bench.table().add({QStringLiteral("speech-dispatcher: key to silence, against spd_cancel"),
                       inMilliseconds(measured),
                       "spd_cancel " + inMilliseconds(floor),
                       asRatio(measured.median / floor.median),
                       {},
                       {}});
}

void measureServiceLineGaps(Bench& bench)
{
    const ThroughTheService service;
    const QStringList& lines = sentences();
    const QString file = linesFile(bench.options().scratch, QStringLiteral("sentences.txt"), lines);
    std::vector<double> lorvik;
    std::vector<double> chain;
    std::vector<double> chainBeforeEnd;
    std::vector<double> lorvikBeforeEnd;
    for (int reading = 0; reading < readings; ++reading) {
        // The gaps of all readings are pooled before the median is taken: two readings of n lines
        // give 2 × (n − 1) silences.
        const Gaps heard = gapsAround(bench, lorvikLineEnds(bench, file, lines.size()));
        append(lorvik, heard.silences);
        append(lorvikBeforeEnd, heard.beforeEnd);
        bench.waitForSilence();
        // The temporary client lives until gapsAround has returned, then disconnects; each reading
        // thus has a new connection.
        const Gaps chained = gapsAround(bench, PlainClient().chain(lines));
        append(chain, chained.silences);
        append(chainBeforeEnd, chained.beforeEnd);
    }
    const Summary measured = summarize(lorvik);
    const Summary baseline = summarize(chain);
    std::fprintf(stderr,
                 "  last sound to END: chain %s, Lorvik (to TextDataDone) %s; the rest is from the "
                 "END to the next line's first sound\n",
                 qPrintable(inMilliseconds(summarize(chainBeforeEnd))),
                 qPrintable(inMilliseconds(summarize(lorvikBeforeEnd))));
    bench.table().add(
        {QStringLiteral("speech-dispatcher: silence between lines"), inMilliseconds(measured),
         QStringLiteral("chain on END %1, of which %2 before the END")
             .arg(inMilliseconds(baseline), inMilliseconds(summarize(chainBeforeEnd).median)),
         asRatio(measured.median / baseline.median), QStringLiteral("<= 1"),
         measured.median <= baseline.median});
}

void measureServiceFirstSound(Bench& bench)
{
    const ThroughTheService service;
    const QString line = sentences().first();
    const QString file =
        linesFile(bench.options().scratch, QStringLiteral("first-sound.txt"), {line});
    std::vector<double> lorvik;
    std::vector<double> spdSay;
    std::vector<double> toSpeak;
    std::vector<double> speakToSound; // the engine's share
    // In turns, so that both see the same load on the machine.
    for (int run = 0; run < bench.options().runs; ++run) {
        bench.waitForSilence();
        {
            BaselineRun say(QStringLiteral("spd-say"), {QStringLiteral("--wait"), line});
            spdSay.push_back(launchToSound(bench, say.launched()));
            say.waitForEnd();
        }
        bench.waitForSilence();
        LorvikRun reader({file});
        lorvik.push_back(launchToSound(bench, reader.launched()));
        // Speak comes before the sound already waited for, so this looks for a report that has
        // been made by now.
        const Report speak = reader.expect("speech Speak");
        toSpeak.push_back(milliseconds(speak.time - reader.launched()));
        // If sound comes 900 ms after launch and Speak 300 ms after it, the engine's share is 600
        // ms. Both figures must come from the same run.
        speakToSound.push_back(lorvik.back() - toSpeak.back());
        // Lets the line finish before closing, so that the run is not cut short in mid-speech.
        reader.expect("speech TextDataDone");
        reader.close();
    }
    std::fprintf(stderr, "  of which launch to the line handed to the engine: %s\n",
                 qPrintable(inMilliseconds(summarize(toSpeak))));
    const Summary measured = summarize(lorvik);
    const Summary baseline = summarize(spdSay);
    const double ratio = measured.median / baseline.median;
    bench.table().add({QStringLiteral("speech-dispatcher: launch to first sound"),
                       inMilliseconds(measured), "spd-say " + inMilliseconds(baseline),
                       asRatio(ratio), QStringLiteral("<= %1").arg(firstSoundGoal),
                       ratio <= firstSoundGoal});
    // The program's own start-up (Qt, the window, the file) left out: the engine's share.
    const Summary engine = summarize(speakToSound);
    // The baseline here is still spd-say's whole time from launch to sound, its own start-up
    // included; only the reader's side leaves start-up out.
    bench.table().add({QStringLiteral("speech-dispatcher: Speak to first sound"),
                       inMilliseconds(engine), "spd-say " + inMilliseconds(baseline),
                       asRatio(engine.median / baseline.median),
                       QStringLiteral("<= %1").arg(firstSoundGoal),
                       engine.median / baseline.median <= firstSoundGoal});
}

} // namespace bench
