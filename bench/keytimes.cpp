/*
 * Collects per-key samples from the probe's "handled" reports and judges one key's median against
 * a baseline's. Keys go through typeAndWait first, as handlingTimes sees only what has been
 * reported by then. addHandlingRow then compares two such collections.
 */
#include "keytimes.h"

#include "bench.h"
#include "table.h"

namespace bench {

void typeAndWait(LorvikRun& lorvik, const QString& key)
{
    // Counted before the press, so that a report left by an earlier press of the same key cannot
    // end the wait.
    const size_t from = lorvik.reportCount();
    lorvik.press(key);
    lorvik.expect({"handled " + key}, from);
}

Timings handlingTimes(LorvikRun& lorvik)
{
    Timings timings;
    for (const Report& handled : lorvik.reportsMatching("handled")) {
        // "handled space 1500 900" adds 1.5 to the key's elapsed times and 0.9 to its ran times.
        const QStringList parts = handled.text.split(u' ');
        timings.elapsed[parts.value(1)].push_back(parts.value(2).toDouble() / 1000.0);
        timings.ran[parts.value(1)].push_back(parts.value(3).toDouble() / 1000.0);
    }
    return timings;
}

void addHandlingRow(Bench& bench, const QString& what, const KeyTimes& measured,
                    const QString& baselineName, const KeyTimes& baseline, double goal)
{
    // at() throws std::out_of_range for a key that was never handled.
    const Summary ran = summarize(measured.timings.ran.at(measured.key));
    const Summary baseRan = summarize(baseline.timings.ran.at(baseline.key));
    const double elapsed = summarize(measured.timings.elapsed.at(measured.key)).median;
    const double baseElapsed = summarize(baseline.timings.elapsed.at(baseline.key)).median;
    const double ratio = ran.median / baseRan.median;
    bench.table().add(
        {QStringLiteral("key %1 on %2: handling, GUI thread ran").arg(measured.key, what),
         QStringLiteral("%1; elapsed %2").arg(inMicroseconds(ran), inMicroseconds(elapsed)),
         QStringLiteral("%1 %2; elapsed %3")
             .arg(baselineName, inMicroseconds(baseRan), inMicroseconds(baseElapsed)),
         asRatio(ratio), QStringLiteral("<= %1").arg(goal), ratio <= goal});
}

} // namespace bench
