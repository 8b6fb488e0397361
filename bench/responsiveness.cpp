#include "figures.h"
#include "texts.h"

#include <QThread>

#include <algorithm>

namespace bench {

namespace {

// Times the longest stall of the same program with nothing to read: a stall the machine puts
// on any event loop (a processor taken away) is no fault of the reading.
constexpr double ratioGoal = 1.2;
constexpr auto window = 10s; // the stall meter is read this often
const QString fastestLevel = QStringLiteral("99");
constexpr auto settling = 1s; // after the window shows

struct Stall {
    double milliseconds = 0;
    double running = 0; // of which the GUI thread ran; the rest it waited
};

Stall askLongestStall(LorvikRun& lorvik)
{
    const size_t from = lorvik.reportCount();
    lorvik.send(QStringLiteral("longest-stall"));
    const QStringList answer = lorvik.expect({"longest-stall"}, from).text.split(u' ');
    return {answer.value(1).toDouble() / 1e6, answer.value(2).toDouble() / 1e6};
}

} // namespace

void measureResponsiveness(Bench& bench)
{
    QStringList lines;
    for (int line = 0; line < 300; ++line)
        lines << sentences()[line % sentences().size()];
    const QString file =
        linesFile(bench.options().scratch, QStringLiteral("many-lines.txt"), lines);
    const QString empty = linesFile(bench.options().scratch, QStringLiteral("empty.txt"), {});

    bench.waitForSilence();
    // The same program with nothing to read, watched over the same windows: the stalls the
    // machine itself puts on any event loop (a late timer, a processor taken away).
    LorvikRun idle({empty});
    LorvikRun lorvik({file, fastestLevel});
    idle.expect("window");
    lorvik.expect("window");
    // Start-up is not reading: the window's first paint, with the font it loads, is over by
    // then.
    QThread::sleep(std::chrono::seconds(settling).count());
    askLongestStall(idle);
    askLongestStall(lorvik);
    std::vector<double> longest;
    std::vector<double> idleLongest;
    Stall worst;
    const auto windows = std::max<qint64>(1, bench.options().stallSeconds / 10);
    for (qint64 count = 0; count < windows; ++count) {
        QThread::msleep(std::chrono::milliseconds(window).count());
        const Stall stall = askLongestStall(lorvik);
        idleLongest.push_back(askLongestStall(idle).milliseconds);
        longest.push_back(stall.milliseconds);
        if (stall.milliseconds >= worst.milliseconds)
            worst = stall;
    }
    lorvik.close();
    idle.close();

    const Summary stalls = summarize(longest);
    const Summary idleStalls = summarize(idleLongest);
    const double ratio = stalls.highest / idleStalls.highest;
    bench.table().add({QStringLiteral("longest GUI stall over %1 s at top speed").arg(windows * 10),
                       QStringLiteral("%1 (thread ran %2); each 10 s: %3")
                           .arg(inMilliseconds(worst.milliseconds), inMilliseconds(worst.running),
                                inMilliseconds(stalls)),
                       QStringLiteral("not reading, each 10 s: %1").arg(inMilliseconds(idleStalls)),
                       asRatio(ratio), QStringLiteral("<= %1").arg(ratioGoal), ratio <= ratioGoal});
}

} // namespace bench
