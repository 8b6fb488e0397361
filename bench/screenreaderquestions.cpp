#include "figures.h"
#include "texts.h"

#include "screenreaderdesktop.h"

#include <QFile>
#include <QJsonObject>

#include <map>
#include <stdexcept>

namespace bench {

namespace {

constexpr double timeGoal = 1.2;          // times the answer on a 10-line file
constexpr double memoryGoalMegabytes = 1; // growth over all the questions
constexpr int rounds = 10;
constexpr int questionsPerRound = 100; // of each kind: 1,000 in all
const QStringList questions{"childCount", "name", "description"};
const std::map<QString, QString> questionNames{
    {"childCount", "the list's child count"},
    {"name", "the current line's name"},
    {"description", "the current line's position"},
};

double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the program's memory");
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    throw std::runtime_error("no VmRSS in the program's status");
}

// The built reader with the probe in it, on the desktop's X server with Qt's accessibility
// bridge on, as a screen reader's user runs it.
QProcessEnvironment environmentOn(const ScreenReaderDesktop& desktop, const Options& options)
{
    QProcessEnvironment environment = desktop.clientEnvironment();
    environment.insert("LD_PRELOAD", options.probe);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    environment.insert("LORVIK_VOICE", "pt-br");
    return environment;
}

// The median answer times of each round, by question.
using Times = std::map<QString, std::vector<double>>;

void askRound(ScreenReaderDesktop& desktop, const Launch& program, Times& times)
{
    const QJsonObject answered =
        desktop.askTimes(QString::number(program.pid()), questionsPerRound);
    if (answered.isEmpty())
        throw std::runtime_error("the AT-SPI client could not ask the program");
    for (const QString& question : questions)
        times[question].push_back(answered[question].toDouble());
}

} // namespace

void measureScreenReaderQuestions(Bench& bench)
{
    const QString small =
        linesFile(bench.options().scratch, QStringLiteral("ten-lines.txt"), sentences().mid(0, 10));
    const QString huge = generatedLinesFile(bench.options().scratch, 10'000'000);
    ScreenReaderDesktop desktop;
    if (!desktop.start())
        throw std::runtime_error("no Xvfb with the accessibility bus");
    const QProcessEnvironment environment = environmentOn(desktop, bench.options());
    Launch onSmall(bench.options().lorvik, {small}, environment);
    Launch onHuge(bench.options().lorvik, {huge}, environment);
    onSmall.waitFor("window");
    onHuge.waitFor("window");
    // The first questions make the objects a screen reader keeps asking about.
    desktop.askTimes(QString::number(onSmall.pid()), 5);
    desktop.askTimes(QString::number(onHuge.pid()), 5);

    const double memoryBefore = residentMegabytes(onHuge.pid());
    Times smallTimes;
    Times hugeTimes;
    for (int round = 0; round < rounds; ++round) {
        // In turns which one comes first, so that both meet the same load.
        askRound(desktop, round % 2 == 0 ? onSmall : onHuge,
                 round % 2 == 0 ? smallTimes : hugeTimes);
        askRound(desktop, round % 2 == 0 ? onHuge : onSmall,
                 round % 2 == 0 ? hugeTimes : smallTimes);
    }
    const double growth = residentMegabytes(onHuge.pid()) - memoryBefore;

    for (const QString& question : questions) {
        const Summary measured = summarize(hugeTimes[question]);
        const Summary base = summarize(smallTimes[question]);
        const double ratio = measured.median / base.median;
        bench.table().add(
            {QStringLiteral("screen reader asks %1 on 10M lines").arg(questionNames.at(question)),
             inMicroseconds(measured), "10 lines " + inMicroseconds(base), asRatio(ratio),
             QStringLiteral("<= %1").arg(timeGoal), ratio <= timeGoal});
    }
    bench.table().add({QStringLiteral("resident memory growth over %1 questions on 10M lines")
                           .arg(rounds * questionsPerRound * questions.size()),
                       inMegabytes(growth),
                       inMegabytes(memoryBefore) + " before",
                       {},
                       QStringLiteral("<= %1 MB").arg(memoryGoalMegabytes),
                       growth <= memoryGoalMegabytes});
}

} // namespace bench
