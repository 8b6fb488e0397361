#include "figures.h"
#include "keysilence.h"
#include "speechlog.h"
#include "terminalrun.h"

#include <stdexcept>

namespace bench {

namespace {

constexpr double ratioGoal = 1.2;

// The same program reading in a terminal: no display, nothing loaded into it; it logs its
// speech calls as the window's run does, to a file.
const QStringList InTerminal =
    QStringList{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LD_PRELOAD", "TERM=xterm"} +
    testsupport::speechLogEnvironment();

} // namespace

void measureTerminalKeyToSilence(Bench& bench)
{
    const QString file = longLinesFile(bench);
    std::vector<double> inWindow;
    {
        bench.waitForSilence();
        LorvikRun lorvik({file});
        lorvik.expect("window");
        inWindow =
            delaysToSilence(bench, [&] { return lorvik.press(QStringLiteral("space")).time; });
        lorvik.close();
    }
    std::vector<double> inTerminal;
    {
        // The window's program was speaking when it ended.
        bench.waitForSilence();
        TerminalRun lorvik(bench.options().lorvik, {file}, InTerminal);
        // A key reaches the program as it is written to the terminal.
        inTerminal = delaysToSilence(bench, [&] {
            const Clock::time_point pressed = Clock::now();
            lorvik.type(" ");
            return pressed;
        });
        lorvik.type("\x1b");
        if (!lorvik.waitForEnd(30000) || lorvik.exitCode() != 0)
            throw std::runtime_error("the program reading in the terminal did not end on Esc");
    }

    const Summary terminal = summarize(inTerminal);
    const Summary window = summarize(inWindow);
    const double ratio = terminal.median / window.median;
    bench.table().add({QStringLiteral("key to silence in a terminal: median"),
                       inMilliseconds(terminal),
                       QStringLiteral("in the window: ") + inMilliseconds(window), asRatio(ratio),
                       QStringLiteral("<= %1").arg(ratioGoal), ratio <= ratioGoal});
}

} // namespace bench
