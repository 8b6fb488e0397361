#include "books.h"
#include "figures.h"
#include "texts.h"

#include "screenreaderdesktop.h"

#include <QFile>
#include <QJsonObject>
#include <QThread>

#include <cmath>
#include <map>
#include <stdexcept>

namespace bench {

namespace {

constexpr double timeGoal = 1.2;          // times the answer on a file of 10 or 11 lines
constexpr double memoryGoalMegabytes = 1; // growth over all the questions
constexpr int rounds = 10;
constexpr int questionsPerRound = 100; // of each kind: 1,000 in all
const QStringList questions{"childCount", "name", "description"};
const std::map<QString, QString> questionNames{
    {"childCount", "the list's child count"},
    {"name", "the current line's name"},
    {"description", "the current line's position"},
};

// The program's resident memory now, in megabytes.
double residentMegabytes(ProgramRun& program)
{
    const std::optional<qint64> kibibytes = program.memoryKiB("VmRSS");
    if (!kibibytes)
        throw std::runtime_error("cannot read the program's memory");
    return double(*kibibytes) / 1024.0;
}

// Waits until the program's resident memory has held still for a second, and returns it. A
// large text goes on loading after its window shows (its shape is found on a worker thread,
// with memory given back at the end): the growth measured is to be the questions' own, and
// their times those of a program that has nothing else to do.
double settledResidentMegabytes(ProgramRun& program)
{
    constexpr double stillWithinMegabytes = 0.1;
    constexpr auto sampleEvery = 100ms;
    constexpr int stillSamples = 10;
    const Clock::time_point deadline = Clock::now() + 60s;
    double settled = residentMegabytes(program);
    for (int still = 0; still < stillSamples;) {
        if (Clock::now() > deadline)
            throw std::runtime_error("the program's memory did not settle in a minute");
        QThread::msleep(std::chrono::milliseconds(sampleEvery).count());
        const double now = residentMegabytes(program);
        if (std::abs(now - settled) <= stillWithinMegabytes) {
            ++still;
        } else {
            settled = now;
            still = 0;
        }
    }
    return settled;
}

// The built reader with the probe in it, on the desktop's X server with Qt's accessibility
// bridge on, as a screen reader's user runs it.
ProgramRun::Setup setupOn(const ScreenReaderDesktop& desktop, const Options& options)
{
    return {.environment = desktop.programEnvironment() + QStringList{"LORVIK_VOICE=pt-br"},
            .program = options.lorvik,
            .probe = options.probe};
}

// The median answer times of each round, by question.
using Times = std::map<QString, std::vector<double>>;

void askRound(ScreenReaderDesktop& desktop, const ProgramRun& program, Times& times)
{
    const QJsonObject answered =
        desktop.askTimes(QString::number(program.pid()), questionsPerRound);
    if (answered.isEmpty())
        throw std::runtime_error("the AT-SPI client could not ask the program");
    for (const QString& question : questions)
        times[question].push_back(answered[question].toDouble());
}

// The questions on `huge` against the same on `small`, asked once the file is all in and the
// program's memory has settled; and the memory they cost on `huge`.
void compareScreenReaderQuestions(Bench& bench, const NamedFile& small, const NamedFile& huge)
{
    ScreenReaderDesktop desktop;
    if (!desktop.start())
        throw std::runtime_error("no Xvfb with the accessibility bus");
    const ProgramRun::Setup setup = setupOn(desktop, bench.options());
    ProgramRun onSmall({small.path}, setup);
    ProgramRun onHuge({huge.path}, setup);
    if (!onSmall.waitForReport("window") || !onHuge.waitForReport("window", 0, 60s))
        throw std::runtime_error("the program's window did not show");
    waitUntilAllIn({&onSmall, &onHuge});
    settledResidentMegabytes(onHuge);
    // The first questions make the objects a screen reader keeps asking about.
    desktop.askTimes(QString::number(onSmall.pid()), 5);
    desktop.askTimes(QString::number(onHuge.pid()), 5);

    const double memoryBefore = residentMegabytes(onHuge);
    Times smallTimes;
    Times hugeTimes;
    for (int round = 0; round < rounds; ++round) {
        // In turns which one comes first, so that both meet the same load.
        askRound(desktop, round % 2 == 0 ? onSmall : onHuge,
                 round % 2 == 0 ? smallTimes : hugeTimes);
        askRound(desktop, round % 2 == 0 ? onHuge : onSmall,
                 round % 2 == 0 ? hugeTimes : smallTimes);
    }
    const double growth = residentMegabytes(onHuge) - memoryBefore;

    for (const QString& question : questions) {
        const Summary measured = summarize(hugeTimes[question]);
        const Summary base = summarize(smallTimes[question]);
        const double ratio = measured.median / base.median;
        bench.table().add({QStringLiteral("screen reader asks %1 on %2")
                               .arg(questionNames.at(question), huge.what),
                           inMicroseconds(measured), small.what + " " + inMicroseconds(base),
                           asRatio(ratio), QStringLiteral("<= %1").arg(timeGoal),
                           ratio <= timeGoal});
    }
    bench.table().add({QStringLiteral("resident memory growth over %1 questions on %2")
                           .arg(rounds * questionsPerRound * questions.size())
                           .arg(huge.what),
                       inMegabytes(growth),
                       inMegabytes(memoryBefore) + " before",
                       {},
                       QStringLiteral("<= %1 MB").arg(memoryGoalMegabytes),
                       growth <= memoryGoalMegabytes});
}

} // namespace

void measureScreenReaderQuestions(Bench& bench)
{
    const QString& scratch = bench.options().scratch;
    compareScreenReaderQuestions(
        bench,
        {linesFile(scratch, QStringLiteral("ten-lines.txt"), sentences().mid(0, 10)),
         QStringLiteral("10 lines")},
        {generatedLinesFile(scratch, 10'000'000), QStringLiteral("10M lines")});
}

void measureBookScreenReaderQuestions(Bench& bench)
{
    compareScreenReaderQuestions(
        bench, {elevenLineBook(bench), QStringLiteral("a book of 11 lines")},
        {hundredThousandSentenceBook(bench), QStringLiteral("a book of 100k sentences")});
}

} // namespace bench
