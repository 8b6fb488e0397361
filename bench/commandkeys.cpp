#include "books.h"
#include "engines/espeak/ratemapping.h"
#include "enginesilence.h"
#include "figures.h"
#include "keytimes.h"
#include "texts.h"

#include <QThread>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

constexpr double handlingGoal = 1.5; // times the handling of `plus` on the same file
constexpr double messageGoal = 20;   // milliseconds, key to the first sample, 95th percentile
constexpr int rounds = 30;
constexpr auto betweenKeys = 60ms;
// F1 and F2 first, so that the sleep timer's short message takes the place of the long help;
// F3 sets the reading going, which the moves then pause.
const QStringList commandKeys{"f1", "f2", "f3",      "f9",        "f5",          "f6",
                              "f7", "f8", "ctrl+up", "ctrl+down", "ctrl+pageup", "ctrl+pagedown"};
const QString baselineKey = QStringLiteral("plus");
// The reader's messages are said at its reading rate: level 7, with no level on its command line.
const int messageWordsPerMinute = engines::espeak::wordsPerMinuteForLevel(7);

struct Opened {
    LorvikRun& run;
    QString what;
};

// Each command key, and `plus` before it, to one program and then the other, so that both
// keys of a ratio meet the same load.
void typeCommandKeys(const std::vector<Opened>& opened)
{
    for (int round = 0; round < rounds; ++round) {
        for (const QString& key : commandKeys) {
            for (size_t at = 0; at < opened.size(); ++at) {
                LorvikRun& run = opened[(at + round) % opened.size()].run;
                typeAndWait(run, baselineKey);
                QThread::usleep(std::chrono::microseconds(betweenKeys).count());
                typeAndWait(run, key);
                QThread::usleep(std::chrono::microseconds(betweenKeys).count());
            }
        }
    }
}

void addHandlingRows(Bench& bench, const Timings& timings, const QString& what)
{
    for (const QString& key : commandKeys)
        addHandlingRow(bench, what, {timings, key}, baselineKey, {timings, baselineKey},
                       handlingGoal);
}

// F2 typed in silence, paused: from the press to the first sample of the message played, and
// to the call that hands it to the message voice, in milliseconds; and the silence the voice
// itself puts before that message ("Capítulo" begins with the closure of a /k/, "Linha" at
// once), which no reader can take away.
struct MessageDelays {
    std::vector<double> toSound;
    std::vector<double> toCall;
    std::vector<double> voiceLeading;
    int inSound = 0; // presses that came while something still played, not counted
};

QString messageOf(const Report& call)
{
    QString text = call.text.section(u' ', 2);
    if (text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
    return text;
}

void sayWhereAmI(Bench& bench, LorvikRun& run, MessageDelays& delays)
{
    bench.waitForSilence();
    const size_t from = run.reportCount();
    const Report key = run.press(QStringLiteral("f2"));
    const Clock::time_point sound = bench.waitForSoundFrom(key.time);
    const Report call = run.expect({"speech SpeakMessage"}, from);
    if (sound <= key.time) {
        ++delays.inSound;
        return;
    }
    delays.toSound.push_back(milliseconds(sound - key.time));
    delays.toCall.push_back(milliseconds(call.time - key.time));
    delays.voiceLeading.push_back(engineSilence(messageOf(call), messageWordsPerMinute).leading);
}

void addMessageRow(Bench& bench, const MessageDelays& delays, const QString& what)
{
    if (delays.inSound > 0)
        std::fprintf(stderr,
                     "  %s: %d presses of F2 came while sound played and were not counted\n",
                     qPrintable(what), delays.inSound);
    if (delays.toSound.empty())
        throw std::runtime_error("every press of F2 came while sound played");
    std::vector<double> beyond;
    for (size_t at = 0; at < delays.toSound.size(); ++at)
        beyond.push_back(delays.toSound[at] - delays.voiceLeading[at]);
    const double high = percentile(beyond, 0.95);
    bench.table().add(
        {QStringLiteral("key f2 on %1: key to the message's first sample, beyond the voice's own "
                        "leading silence")
             .arg(what),
         QStringLiteral("%1; 95th percentile %2; key to first sample %3")
             .arg(inMilliseconds(summarize(beyond)), inMilliseconds(high),
                  inMilliseconds(summarize(delays.toSound))),
         QStringLiteral("espeak-ng's leading silence %1; SpeakMessage called after %2; %3 presses")
             .arg(inMilliseconds(summarize(delays.voiceLeading)),
                  inMilliseconds(summarize(delays.toCall)))
             .arg(delays.toSound.size()),
         {},
         QStringLiteral("95th percentile <= %1 ms").arg(messageGoal),
         high <= messageGoal});
}

} // namespace

void measureCommandKeys(Bench& bench)
{
    const QString book = hundredThousandSentenceBook(bench);
    const QString lines = generatedLinesFile(bench.options().scratch, 10'000'000);
    bench.waitForSilence();
    LorvikRun onBook({book});
    LorvikRun onLines({lines});
    onBook.expect("window");
    onLines.expect("window");
    waitUntilAllIn({&onBook, &onLines});
    const std::vector<Opened> opened{{onBook, QStringLiteral("a book of 100k sentences")},
                                     {onLines, QStringLiteral("10M lines")}};
    typeCommandKeys(opened);
    std::vector<Timings> timings;
    for (const Opened& each : opened)
        timings.push_back(handlingTimes(each.run));

    // Both paused, so that all the sink plays is the message asked for.
    for (const Opened& each : opened)
        typeAndWait(each.run, QStringLiteral("f5"));
    std::vector<MessageDelays> delays(opened.size());
    const int presses = 4 * bench.options().runs;
    for (int press = 0; press < presses; ++press) {
        for (size_t at = 0; at < opened.size(); ++at)
            sayWhereAmI(bench, opened[at].run, delays[at]);
    }
    for (const Opened& each : opened)
        each.run.close();

    for (size_t at = 0; at < opened.size(); ++at) {
        addHandlingRows(bench, timings[at], opened[at].what);
        addMessageRow(bench, delays[at], opened[at].what);
    }
}

} // namespace bench
