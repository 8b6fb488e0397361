#pragma once

#include "launch.h"

#include <QString>

#include <map>
#include <vector>

namespace bench {

// Microseconds by key, from the probe's "handled" reports: from the press to the end of its
// handling, and how much of that the GUI thread ran. Ratios are taken on the second: on a
// machine of two processors the programs, their voices and the sound server take turns, and a
// key that waits for a processor says nothing about the work its handling does.
struct Timings {
    std::map<QString, std::vector<double>> elapsed;
    std::map<QString, std::vector<double>> ran;
};

// Types the key and waits until the program has handled it.
void typeAndWait(LorvikRun& lorvik, const QString& key);
// Every key the program has handled so far.
Timings handlingTimes(LorvikRun& lorvik);

class Bench;

// One key's times among a program's timings.
struct KeyTimes {
    const Timings& timings;
    QString key;
};

// The table's row for a key's handling on `what`: the GUI thread's time against the
// baseline's (`baselineName` says what it is), the ratio of their medians held to `goal`, the
// elapsed times beside them.
void addHandlingRow(Bench& bench, const QString& what, const KeyTimes& measured,
                    const QString& baselineName, const KeyTimes& baseline, double goal);

} // namespace bench
