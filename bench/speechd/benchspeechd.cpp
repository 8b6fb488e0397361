// lorvik-bench-speechd: the speech-dispatcher engine by a listener's figures, each against the
// service's own clients, side by side on one speech service of its own that plays on the
// sound server PULSE_SERVER names; tools/run-speechd-benchmarks starts a private one.

#include "speechdfigures.h"
#include "speechservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <exception>

namespace {

// Defaults are given as text because they pass through the same conversion as typed values.
// process() itself ends the program on --help or an unknown option, so the code after it sees only
// a command line that parsed.
bench::Options parseOptions(QCoreApplication& application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Measures the speech-dispatcher engine against the service's own clients.");
    parser.addHelpOption();
    const QCommandLineOption runs("runs", "Runs of each timed start-up (5).", "count", "5");
    const QCommandLineOption presses("presses", "Presses for key to silence (30).", "count", "30");
    const QCommandLineOption scratch("scratch", "Folder for the generated files.", "folder",
                                     QDir::current().filePath("bench/out"));
    parser.addOptions({runs, presses, scratch});
    parser.process(application);
    bench::Options options;
    options.runs = parser.value(runs).toInt();
    options.presses = parser.value(presses).toInt();
    options.scratch = parser.value(scratch);
    return options;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const bench::Options options = parseOptions(application);
    // Declared before the bench, so it is destroyed after it and keeps running through all the
    // figures.
    SpeechService service;
    if (!service.start()) {
        std::fprintf(stderr, "lorvik-bench-speechd: the speech service did not start\n");
        return 1;
    }
    // Lorvik, spd-say and the chained client all speak to this service alone.
    for (const QString& assignment : service.clientEnvironment())
        qputenv(qPrintable(assignment.section(u'=', 0, 0)), assignment.section(u'=', 1).toUtf8());
    // Set before the figures run, because a child process gets a copy of the environment at its
    // launch and does not see later changes.
    qputenv("LORVIK_SPEECH", "speech-dispatcher");
    try {
        bench::Bench bench(options);
        // Figures run in this order, and the name serves the progress line, the error message and
        // the row of a failed figure alike.
        const std::pair<const char*, void (*)(bench::Bench&)> figures[] = {
            {"first sound", bench::measureServiceFirstSound},
            {"key to silence", bench::measureServiceKeyToSilence},
            {"line gaps", bench::measureServiceLineGaps},
        };
        bool allMeasured = true;
        for (const auto& [name, measure] : figures) {
            std::fprintf(stderr, "measuring %s\n", name);
            // Caught per figure, so that one that throws does not cost the results of the others:
            // it leaves a failed row, and the loop goes on.
            try {
                measure(bench);
            } catch (const std::exception& failure) {
                std::fprintf(stderr, "lorvik-bench-speechd: %s: %s\n", name, failure.what());
                bench.table().add(
                    {name, QStringLiteral("failed: ") + failure.what(), {}, {}, {}, false});
                allMeasured = false;
            }
        }
        // Progress and errors go to stderr, so stdout receives the table from here. The exit code
        // tells only whether every figure could be measured; a missed goal shows in the table and
        // still gives 0.
        bench.table().print(stdout);
        return allMeasured ? 0 : 1;
    } catch (const std::exception& failure) {
        // Reached when something outside a single figure throws, such as setting up the bench; the
        // run then ends with code 1.
        std::fprintf(stderr, "lorvik-bench-speechd: %s\n", failure.what());
        return 1;
    }
}
