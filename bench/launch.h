#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One line of the probe's reports: when it was made, and what it says.
struct Report {
    Clock::time_point time;
    QString text;
};

// A program started by the benchmark and timed from the moment it was launched. Its standard
// output is read as the probe's timed reports; its standard error is thrown away.
class Launch {
public:
    Launch(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment);
    ~Launch(); // kills the program if it still runs
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    Clock::time_point launched() const { return launched_; }
    qint64 pid() const { return process_.processId(); }

    // A report matches a pattern when its text is the pattern or starts with the pattern and
    // a space: "speech Speak" matches every "speech Speak ..." report.
    struct Found {
        size_t index; // in the order the reports came
        Report report;
    };
    // The first report at index `from` or later that matches one of the patterns, waiting
    // for it. Throws std::runtime_error when the program ends or the time runs out first.
    Found waitFor(const QStringList& patterns, size_t from = 0,
                  std::chrono::milliseconds timeout = 30s);
    Report waitFor(const QString& pattern) { return waitFor(QStringList{pattern}).report; }
    // Every report so far that matches the pattern, and how many reports came so far.
    std::vector<Report> reportsMatching(const QString& pattern);
    size_t reportCount();

    void send(const QString& line);
    // Waits for the program to end; throws when it does not in time.
    void waitForEnd(std::chrono::milliseconds timeout = 30s);

private:
    void readReports();
    std::optional<Found> findReport(const QStringList& patterns, size_t from) const;

    QProcess process_;
    QString program_;
    Clock::time_point launched_;
    QByteArray pending_;
    std::vector<Report> reports_;
};

// The built reader with the probe in it, on Qt's offscreen platform, logging its calls on
// the speech component, in the Brazilian Portuguese voice.
class LorvikRun : public Launch {
public:
    // The programs run are the built ones unless these say otherwise.
    static void setPrograms(const QString& lorvik, const QString& probe);

    explicit LorvikRun(const QStringList& arguments);

    // Types a key once the window can take it; returns the probe's "key" report.
    Report type(const QString& keyName);
    // Types Esc and waits for the program to end.
    void close();
};

} // namespace bench
