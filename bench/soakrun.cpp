// lorvik-soak: the built reader reads a 5,000-line file at the fastest speed through the real
// voice and a sound server of its own, while a random command key is pressed every 20 to
// 500 ms. After the given minutes (ten by default) it prints a verdict:
// - no crash: the program still runs at the end, and Esc then ends it with exit code 0;
// - no hang: every key is answered (handled) within a few seconds;
// - no error box but the list's index error that going back past the top causes;
// - resident memory at the end within 5% of its value after the first minute.
// bench/soak builds it and runs it.

#include "programrun.h"
#include "soundserver.h"
#include "speechlog.h"
#include "textfiles.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <utility>

using namespace std::chrono_literals;
using Clock = ProgramRun::Clock;

namespace {

const QStringList keys{"space", "enter", "return", "plus", "minus", "asterisk", "slash", "0", "1",
                       "2",     "3",     "4",      "5",    "6",     "7",        "8",     "9"};
constexpr auto answerWithin = 5s; // a key unanswered for longer means the reader hangs
constexpr auto memoryAfter = 1min;
constexpr double memoryTolerance = 0.05;
constexpr int linesInText = 5000;

struct Options {
    double minutes = 10;
    quint32 seed = 0;
};

struct Outcome {
    int pressed = 0;
    int answered = 0;
    Clock::duration slowestAnswer{};
    QStringList boxes;                          // what every box said
    std::optional<qint64> residentAfterAMinute; // KiB
    std::optional<qint64> residentAtEnd;
    QString failure; // what stopped the run early, if anything
};

Options parseOptions(const QCoreApplication& application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Reads at the fastest speed with random keys, and judges.");
    parser.addHelpOption();
    const QCommandLineOption minutes("minutes", "How long to read (10).", "minutes", "10");
    const QCommandLineOption seed("seed", "Seed of the random keys (the time).", "number",
                                  QString::number(QDateTime::currentSecsSinceEpoch()));
    parser.addOptions({minutes, seed});
    parser.process(application);
    bool minutesValid = false;
    bool seedValid = false;
    const Options options{parser.value(minutes).toDouble(&minutesValid),
                          parser.value(seed).toUInt(&seedValid)};
    if (!minutesValid || options.minutes <= 0 || !seedValid)
        parser.showHelp(2);
    return options;
}

// Lines of a few random words, and some empty lines, which the reader skips.
QByteArray soakText()
{
    const std::array<const char*, 10> words{"leitura", "de",   "teste", "com",   "muitas",
                                            "linhas",  "para", "ouvir", "agora", "e"};
    std::mt19937 random(5000);
    std::uniform_int_distribution<int> wordCount(3, 12);
    std::uniform_int_distribution<size_t> word(0, words.size() - 1);
    QByteArray text;
    for (int number = 0; number < linesInText; ++number) {
        if (number % 7 != 3) {
            text += "Linha " + QByteArray::number(number) + ":";
            for (int count = wordCount(random); count > 0; --count)
                text += ' ' + QByteArray(words[word(random)]);
        }
        text += '\n';
    }
    return text;
}

QStringList readerEnvironment(const SoundServer& sound)
{
    QStringList environment{"LORVIK_PROBE_TIMING=1", "PULSE_SERVER=" + sound.address(),
                            testsupport::fixedVoice()};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        environment << "QT_QPA_PLATFORM=offscreen";
    return environment;
}

// Presses one key and waits for the reader to have handled it; false when it did not in time.
bool pressAndWait(ProgramRun& lorvik, const QString& key, Outcome& outcome)
{
    const Clock::time_point pressed = Clock::now();
    ++outcome.pressed;
    const auto typed = lorvik.type(key, answerWithin);
    const auto handled = typed
                             ? lorvik.waitForReport("handled " + key, typed->index,
                                                    std::chrono::duration_cast<ProgramRun::Timeout>(
                                                        pressed + answerWithin - Clock::now()))
                             : std::nullopt;
    if (!handled)
        return false;
    ++outcome.answered;
    outcome.slowestAnswer = std::max(outcome.slowestAnswer, handled->time - pressed);
    return true;
}

QString endedBecause(ProgramRun& lorvik)
{
    return lorvik.process().exitStatus() == QProcess::CrashExit
               ? QStringLiteral("the reader crashed")
               : QStringLiteral("the reader ended by itself with code %1")
                     .arg(lorvik.process().exitCode());
}

// Presses random keys until the time is up or the reader fails.
void pressKeys(ProgramRun& lorvik, const Options& options, Outcome& outcome)
{
    std::mt19937 random(options.seed);
    std::uniform_int_distribution<qsizetype> pick(0, keys.size() - 1);
    std::uniform_int_distribution<int> pause(20, 500); // milliseconds
    const Clock::time_point started = Clock::now();
    const Clock::time_point ends =
        started + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double, std::ratio<60>>(options.minutes));
    while (Clock::now() < ends) {
        if (!outcome.residentAfterAMinute && Clock::now() - started >= memoryAfter)
            outcome.residentAfterAMinute = lorvik.memoryKiB("VmRSS");
        if (lorvik.waitForEnd(0ms)) {
            outcome.failure = endedBecause(lorvik);
            return;
        }
        if (!pressAndWait(lorvik, keys[pick(random)], outcome)) {
            outcome.failure = lorvik.waitForEnd(0ms)
                                  ? endedBecause(lorvik)
                                  : QStringLiteral("a key went unanswered for %1 s: the reader "
                                                   "hangs")
                                        .arg(answerWithin.count());
            return;
        }
        QThread::msleep(pause(random));
    }
    if (lorvik.waitForEnd(0ms))
        outcome.failure = endedBecause(lorvik);
}

// Esc must end the reader, with exit code 0.
void closeReader(ProgramRun& lorvik, Outcome& outcome)
{
    if (!lorvik.type(QStringLiteral("escape")) || !lorvik.waitForEnd(10s))
        outcome.failure = QStringLiteral("Esc did not end the reader");
    else if (lorvik.process().exitStatus() != QProcess::NormalExit ||
             lorvik.process().exitCode() != 0)
        outcome.failure =
            QStringLiteral("Esc ended the reader with code %1").arg(lorvik.process().exitCode());
}

Outcome soak(const Options& options)
{
    Outcome outcome;
    SoundServer sound; // of the run's own: no other run can stop it under its feet
    if (!sound.start()) {
        outcome.failure = QStringLiteral("the sound server did not start");
        return outcome;
    }
    TextFiles files;
    ProgramRun lorvik({files.write(soakText(), "texto.txt"), QStringLiteral("99")},
                      {.environment = readerEnvironment(sound)});
    if (!lorvik.waitForReport(QStringLiteral("window"), 0, 30s)) {
        outcome.failure = QStringLiteral("the reader's window never showed");
        return outcome;
    }
    pressKeys(lorvik, options, outcome);
    for (const ProgramRun::Report& box : lorvik.reportsMatching(QStringLiteral("box")))
        outcome.boxes << box.text.section(u'|', 1);
    if (outcome.failure.isEmpty()) {
        outcome.residentAtEnd = lorvik.memoryKiB("VmRSS");
        closeReader(lorvik, outcome);
    }
    return outcome;
}

// Prints what happened and the verdict; true when the reader passed.
bool judge(const Outcome& outcome)
{
    static const QRegularExpression indexError(R"(^List index out of bounds \(-\d+\)$)");
    QStringList otherBoxes;
    for (const QString& box : outcome.boxes) {
        if (!indexError.match(box).hasMatch())
            otherBoxes << box;
    }
    std::printf("keys pressed %d, answered %d, slowest answer %.1f ms\n", outcome.pressed,
                outcome.answered,
                std::chrono::duration<double, std::milli>(outcome.slowestAnswer).count());
    std::printf("error boxes %lld (index errors %lld, other %lld)\n",
                qlonglong(outcome.boxes.size()),
                qlonglong(outcome.boxes.size() - otherBoxes.size()), qlonglong(otherBoxes.size()));
    otherBoxes.removeDuplicates();
    for (const QString& box : std::as_const(otherBoxes))
        std::printf("  other box: %s\n", qPrintable(box));

    QStringList problems;
    if (!outcome.failure.isEmpty())
        problems << outcome.failure;
    if (!otherBoxes.isEmpty())
        problems << QStringLiteral("error boxes other than the index error");
    if (outcome.residentAfterAMinute && outcome.residentAtEnd) {
        const double growth = double(*outcome.residentAtEnd - *outcome.residentAfterAMinute) /
                              double(*outcome.residentAfterAMinute);
        std::printf("resident memory after 1 min %lld KiB, at the end %lld KiB (%+.2f%%)\n",
                    qlonglong(*outcome.residentAfterAMinute), qlonglong(*outcome.residentAtEnd),
                    growth * 100);
        if (std::abs(growth) > memoryTolerance)
            problems << QStringLiteral("resident memory moved by more than 5%");
    } else if (outcome.failure.isEmpty()) {
        problems << QStringLiteral("the run was too short to compare memory (needs more than a "
                                   "minute)");
    }
    std::printf("verdict: %s\n",
                problems.isEmpty() ? "PASS" : qPrintable("FAIL: " + problems.join("; ")));
    return problems.isEmpty();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const Options options = parseOptions(application);
    std::printf("soak: %g min at level 99, seed %u\n", options.minutes, options.seed);
    std::fflush(stdout);
    return judge(soak(options)) ? 0 : 1;
}
