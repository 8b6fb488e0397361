#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// The built reader run as a user runs it, with the probe loaded into it (see probe.cpp): the
// probe reports windows, boxes and typed keys on standard output, each with the time it
// happened, and types the keys it is sent. End-to-end tests, the benchmarks and the soak run
// all drive the program through this.
class ProgramRun {
public:
    using Clock = std::chrono::steady_clock;
    using Timeout = std::chrono::milliseconds;

    // One line of the probe's reports: when it happened (the probe's CLOCK_MONOTONIC, which is
    // what the steady clock reads on Linux), what it says ("window Lorvik SAPI", "key space"),
    // and where it came among the reports.
    struct Report {
        Clock::time_point time;
        QString text;
        size_t index = 0;
    };

    // How to run it; each member may be left out ({.environment = ...}).
    struct Setup {
        QStringList environment = {}; // "NAME=value" sets a variable, "NAME" removes it
        // A command that runs the program for us (e.g. as another user); the program's path
        // and arguments follow it.
        QStringList launcher = {};
        QString program = {}; // the path to run it by (a link to it, say); programPath() if empty
        QString probe = {};   // the probe to load into it; probePath() if empty
    };

    explicit ProgramRun(const QStringList& arguments);
    ProgramRun(const QStringList& arguments, const Setup& setup);
    ~ProgramRun(); // kills the program if it still runs
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // The built program, or the copy LORVIK_PROGRAM names; the built probe.
    static QString programPath();
    static QString probePath();

    Clock::time_point launched() const { return launched_; }
    qint64 pid() const { return process_.processId(); }
    QProcess& process() { return process_; }

    // Sends the probe a line: a key name, or a question such as "longest-stall".
    void send(const QString& line);
    // Types a key by name (see the probe: space, return, enter, escape, plus, minus...) once
    // the program has somewhere to put it, and returns the probe's "key" report; nothing when
    // the program did not take it within the time.
    [[nodiscard]] std::optional<Report> type(const QString& keyName,
                                             Timeout timeout = std::chrono::seconds(10));

    // A report matches a pattern when its text is the pattern, or starts with the pattern and
    // a space: "speech Speak" matches "speech Speak \"um\"" but not "speech SpeakMessage ...".
    // The first report at index `from` or later that matches one of the patterns, waiting for
    // it; nothing when the program ended or the time ran out first.
    [[nodiscard]] std::optional<Report> waitForReport(const QStringList& patterns, size_t from = 0,
                                                      Timeout timeout = std::chrono::seconds(20));
    [[nodiscard]] std::optional<Report> waitForReport(const QString& pattern, size_t from = 0,
                                                      Timeout timeout = std::chrono::seconds(20));
    std::vector<Report> reportsMatching(const QString& pattern);
    size_t reportCount();
    QStringList reportTexts(); // every report so far, without its time

    // Waits until standard error holds this many lines containing the text.
    [[nodiscard]] bool waitForErrorLines(const QString& text, int count,
                                         Timeout timeout = std::chrono::seconds(20));
    QStringList errorLines();                          // complete lines of standard error
    QStringList errorLinesOf(const QString& category); // that category's messages only
    QStringList speechLog(); // the reader's calls on the speech component (see speechlog.h)
    // The speech log from the first call that contains `call` on; empty when none does.
    QStringList speechLogFrom(const QString& call);

    // Waits for the program to end; false when it did not within the time.
    [[nodiscard]] bool waitForEnd(Timeout timeout = std::chrono::seconds(20));

    // A figure of the program's memory from /proc, in KiB: "VmRSS" (resident now), "VmHWM"
    // (the most resident so far). Nothing once the program has ended.
    std::optional<qint64> memoryKiB(const QByteArray& field) const;

private:
    // Reads what the program wrote until `done` holds, the program ends, or the time runs out.
    bool waitUntil(const std::function<bool()>& done, Timeout timeout);
    void collect();
    std::optional<Report> findReport(const QStringList& patterns, size_t from) const;

    QProcess process_;
    Clock::time_point launched_;
    QByteArray pendingOutput_;
    std::vector<Report> reports_;
    QByteArray errors_;
};
