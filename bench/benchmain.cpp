// lorvik-bench: measures how the built reader does by a listener's figures, each against a
// baseline measured in the same run, and prints a table. It runs the program as a user does,
// with the probe loaded, against the sound server PULSE_SERVER names; tools/run-benchmarks
// starts a private one with a null sink.

#include "figures.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <exception>
#include <functional>
#include <map>

namespace {

using Figure = std::function<void(bench::Bench&)>;

// The map's order is the order of measuring and of the names in the help: std::map sorts by key,
// so the leading digit groups the figures. Each key starts with one digit and a hyphen, which main
// strips with mid(2) to match short names. A key such as "10-x" would sort between "1-opening" and
// "2-first-sound" and be shortened to "-x".
const std::map<QString, Figure>& figures()
{
    static const std::map<QString, Figure> all{
        {"1-opening", bench::measureOpening},
        {"2-first-sound", bench::measureFirstSound},
        {"3-key-to-silence", bench::measureKeyToSilence},
        {"4-line-gaps", bench::measureLineGaps},
        {"5-key-handling", bench::measureKeyHandling},
        {"5-book-key-handling", bench::measureBookKeyHandling},
        {"5-command-keys", bench::measureCommandKeys},
        {"6-responsiveness", bench::measureResponsiveness},
        {"7-terminal-key-to-silence", bench::measureTerminalKeyToSilence},
        {"7-screen-reader", bench::measureScreenReaderQuestions},
        {"7-book-screen-reader", bench::measureBookScreenReaderQuestions},
        {"8-speechd-first-sound", bench::measureServiceFirstSound},
        {"8-speechd-key-to-silence", bench::measureServiceKeyToSilence},
        {"8-speechd-line-gaps", bench::measureServiceLineGaps},
        {"9-gravar", bench::measureGravar},
        {"9-gravar-formats", bench::measureGravarFormats},
        {"9-pdf-reading", bench::measurePdfReading},
        {"9-book-opening", bench::measureBookOpening},
        {"9-remembered-opening", bench::measureRememberedOpening},
        {"9-saving-stall", bench::measureSavingStall},
    };
    return all;
}

// Returns the settings and fills `only` with the chosen figure names, left empty when --only is
// not given, which main takes as all of them. The defaults given here as text are the ones in
// force, not the initialisers in Options.
bench::Options parseOptions(QCoreApplication& application, QStringList& only)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Measures the built reader against its baselines.");
    parser.addHelpOption();
    const QCommandLineOption runs("runs", "Runs of each timed start-up (5).", "count", "5");
    const QCommandLineOption presses("presses", "Space presses for key to silence (50).", "count",
                                     "50");
    const QCommandLineOption stall("stall-seconds", "Seconds of reading watched (60).", "seconds",
                                   "60");
    const QCommandLineOption scratch("scratch", "Folder for the generated files.", "folder",
                                     QDir::current().filePath("bench/out"));
    QStringList names;
    for (const auto& entry : figures())
        names << entry.first;
    const QCommandLineOption figure(
        "only", "Measure only this figure (repeatable): " + names.join(", ") + ".", "name");
    const QCommandLineOption lorvik("lorvik", "The program to measure (the built one).", "path",
                                    ProgramRun::programPath());
    const QCommandLineOption probe("probe", "The probe to load into it (the built one).", "path",
                                   ProgramRun::probePath());
    parser.addOptions({runs, presses, stall, scratch, figure, lorvik, probe});
    // Ends the process itself on --help or an unknown option, so nothing after it runs then.
    parser.process(application);
    only = parser.values(figure);
    // Matched to the fields of Options by position: a field added or moved there must be added or
    // moved here too.
    return {parser.value(runs).toInt(), parser.value(presses).toInt(), parser.value(stall).toInt(),
            parser.value(scratch),      parser.value(lorvik),          parser.value(probe)};
}

// Runs a step of the figure; when it fails, says so and adds the reason to the table.
bool attempt(const QString& name, bench::Table& table, const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "lorvik-bench: %s: %s\n", qPrintable(name), failure.what());
        // The false marks the row as a goal not met. A figure that fails and then also fails to
        // end leaves two rows under the same name.
        table.add({name, QStringLiteral("failed: ") + failure.what(), {}, {}, {}, false});
        return false;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QStringList only;
    const bench::Options options = parseOptions(application, only);
    try {
        // Has to come before the first figure, since the figures start their LorvikRun objects
        // without naming a program.
        bench::LorvikRun::setPrograms(options.lorvik, options.probe);
        // One Bench serves all the figures, so their rows gather in one table. If making it
        // throws, the outer catch ends the program with no table.
        bench::Bench bench(options);
        // Cleared by a step that throws, not by a missed goal. It is combined with &=, which does
        // not short-circuit, so endFigure still runs after a failed measure.
        bool allMeasured = true;
        for (const auto& [name, measure] : figures()) {
            // Either form of a name selects a figure: "opening" and "1-opening" both do. The match
            // is on the whole name, so "key-to-silence" picks 3-key-to-silence but not
            // 7-terminal-key-to-silence.
            if (!only.isEmpty() && !only.contains(name) && !only.contains(name.mid(2)))
                continue;
            std::fprintf(stderr, "measuring %s\n", qPrintable(name));
            // The other figures are still worth having.
            allMeasured &= attempt(name, bench.table(), [&] { measure(bench); });
            // Whatever it started ends before the next figure begins, even when it failed.
            allMeasured &= attempt(name, bench.table(), [&] { bench.endFigure(); });
        }
        // Only the table goes to stdout; progress and failures go to stderr, so redirecting the
        // output keeps the table alone.
        bench.table().print(stdout);
        return allMeasured ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "lorvik-bench: %s\n", failure.what());
        return 1;
    }
}
