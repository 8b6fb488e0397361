#include "books.h"
#include "figures.h"
#include "keytimes.h"
#include "texts.h"

#include <QThread>

#include <cstdio>

namespace bench {

namespace {

constexpr double textGoal = 1.5; // times the handling on a 10-line file
constexpr double bookGoal = 1.2; // times the handling on a 10-line book
constexpr int rounds = 40;
constexpr auto betweenKeys = 60ms;
// Every key the reader knows, in an order that keeps it reading, and letters for the list's
// type-ahead: "l" starts lines of both files, "x" none, so its search goes through them all.
const QStringList keys{"space", "space", "minus", "enter", "plus", "enter", "asterisk", "enter",
                       "slash", "slash", "enter", "2",     "0",    "l",     "x"};

// Each key on the huge file against the small one.
void compareKeyHandling(Bench& bench, const NamedFile& small, const NamedFile& huge, double goal)
{
    bench.waitForSilence();
    // Both at once, each key to one and then the other, so that both see the same load.
    LorvikRun onSmall({small.path});
    LorvikRun onHuge({huge.path});
    onSmall.expect("window");
    onHuge.expect("window");
    waitUntilAllIn({&onSmall, &onHuge});
    for (int round = 0; round < rounds; ++round) {
        // In turns which one comes first; each handles its key alone.
        LorvikRun& first = round % 2 == 0 ? onSmall : onHuge;
        LorvikRun& second = round % 2 == 0 ? onHuge : onSmall;
        // Each key comes the same time after the other program's last one, whose speech may
        // still be being made: both sides of a ratio meet the same load.
        for (const QString& key : keys) {
            typeAndWait(first, key);
            QThread::usleep(std::chrono::microseconds(betweenKeys).count());
            typeAndWait(second, key);
            QThread::usleep(std::chrono::microseconds(betweenKeys).count());
        }
        QThread::msleep(300); // the search for "x" goes through every line
    }
    const Timings smallTimes = handlingTimes(onSmall);
    const Timings hugeTimes = handlingTimes(onHuge);
    onSmall.close();
    onHuge.close();
    for (const auto& measured : hugeTimes.ran) {
        if (smallTimes.ran.contains(measured.first))
            addHandlingRow(bench, huge.what, {hugeTimes, measured.first}, small.what,
                           {smallTimes, measured.first}, goal);
    }
}

} // namespace

void measureKeyHandling(Bench& bench)
{
    const QString& scratch = bench.options().scratch;
    compareKeyHandling(bench,
                       {linesFile(scratch, QStringLiteral("ten-lines.txt"), sentences().mid(0, 10)),
                        QStringLiteral("10 lines")},
                       {generatedLinesFile(scratch, 10'000'000), QStringLiteral("10M lines")},
                       textGoal);
}

void measureBookKeyHandling(Bench& bench)
{
    compareKeyHandling(
        bench, {elevenLineBook(bench), QStringLiteral("a book of 11 lines")},
        {hundredThousandSentenceBook(bench), QStringLiteral("a book of 100k sentences")}, bookGoal);
}

} // namespace bench
