#pragma once

#include "programrun.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace bench {

using Clock = ProgramRun::Clock;
using Report = ProgramRun::Report;
using namespace std::chrono_literals;

// The built reader as the benchmarks run it: with the probe timing what it does, on Qt's
// offscreen platform, logging its calls on the speech component, in the Brazilian Portuguese
// voice. It remembers no place in the user's state folder unless the environment given turns
// that on ("LORVIK_LEMBRAR=1", "XDG_STATE_HOME=..."). A report that never comes throws
// std::runtime_error: the figure cannot be measured.
class LorvikRun : public ProgramRun {
public:
    // The program and the probe run; ProgramRun's own unless these say otherwise.
    static void setPrograms(const QString& lorvik, const QString& probe);

    explicit LorvikRun(const QStringList& arguments, const QStringList& environment = {});

    // The first report at index `from` or later that matches one of the patterns (see
    // ProgramRun::waitForReport), waiting for it.
    Report expect(const QStringList& patterns, size_t from = 0, Timeout timeout = 30s);
    Report expect(const QString& pattern) { return expect(QStringList{pattern}); }
    // Types a key once the window can take it; returns the probe's "key" report.
    Report press(const QString& keyName);
    // Types Esc and waits for the program to end.
    void close();
};

// Whether the process has a child running: the reader's book conversion, while it goes on.
bool hasProcessOfItsOwn(qint64 pid);
// The proportional share of memory (PSS) of the process and of every process under it, in
// bytes: the pages they share count once, split among them.
double proportionalShareBytes(qint64 pid);

// A baseline command (wc, espeak-ng), timed from the moment it was launched; it ends by itself.
class BaselineRun {
public:
    BaselineRun(const QString& program, const QStringList& arguments);
    ~BaselineRun(); // kills the command if it still runs
    BaselineRun(const BaselineRun&) = delete;
    BaselineRun& operator=(const BaselineRun&) = delete;

    Clock::time_point launched() const { return launched_; }
    // Waits for the command to end; throws when it does not in time.
    void waitForEnd(std::chrono::milliseconds timeout = 30s);

private:
    QProcess process_;
    Clock::time_point launched_;
};

} // namespace bench
