#include "launch.h"

#include "logging/categories.h"

#include <QProcessEnvironment>
#include <QThread>

#include <stdexcept>

namespace bench {

namespace {

Clock::time_point fromMonotonicNanoseconds(qint64 nanoseconds)
{
    // The probe's times are CLOCK_MONOTONIC, which is what the steady clock reads on Linux.
    return Clock::time_point(std::chrono::nanoseconds(nanoseconds));
}

QString lorvikProgram = QStringLiteral(LORVIK_BINARY);
QString probeLibrary = QStringLiteral(LORVIK_PROBE);

QProcessEnvironment lorvikEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", probeLibrary);
    environment.insert("LORVIK_PROBE_TIMING", "1");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_LOGGING_RULES", QStringLiteral("%1.debug=true").arg(logging::speech));
    environment.insert("LORVIK_VOICE", "pt-br");
    return environment;
}

bool matches(const Report& report, const QString& pattern)
{
    return report.text.startsWith(pattern) &&
           (report.text.size() == pattern.size() || report.text[pattern.size()] == u' ');
}

} // namespace

Launch::Launch(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment)
    : program_(program)
{
    process_.setProcessEnvironment(environment);
    process_.setStandardErrorFile(QProcess::nullDevice());
    launched_ = Clock::now();
    process_.start(program, arguments);
    if (!process_.waitForStarted())
        throw std::runtime_error("cannot start " + program.toStdString() + ": " +
                                 process_.errorString().toStdString());
}

Launch::~Launch()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

Launch::Found Launch::waitFor(const QStringList& patterns, size_t from,
                              std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        readReports();
        if (const auto found = findReport(patterns, from))
            return *found;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms || process_.state() == QProcess::NotRunning)
            break;
        process_.waitForReadyRead(int(std::min<qint64>(left.count(), 100)));
    }
    throw std::runtime_error(program_.toStdString() + " did not report \"" +
                             patterns.join(" or ").toStdString() + "\"");
}

std::vector<Report> Launch::reportsMatching(const QString& pattern)
{
    readReports();
    std::vector<Report> found;
    for (const Report& report : reports_) {
        if (matches(report, pattern))
            found.push_back(report);
    }
    return found;
}

size_t Launch::reportCount()
{
    readReports();
    return reports_.size();
}

void Launch::send(const QString& line)
{
    process_.write(line.toUtf8() + '\n');
    process_.waitForBytesWritten();
}

void Launch::waitForEnd(std::chrono::milliseconds timeout)
{
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(int(timeout.count())))
        throw std::runtime_error(program_.toStdString() + " did not end");
    readReports();
}

void Launch::readReports()
{
    pending_ += process_.readAllStandardOutput();
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
        const qsizetype space = line.indexOf(u' ');
        bool isTime = false;
        const qint64 nanoseconds = line.left(space).toLongLong(&isTime);
        if (space > 0 && isTime)
            reports_.push_back({fromMonotonicNanoseconds(nanoseconds), line.mid(space + 1)});
    }
}

std::optional<Launch::Found> Launch::findReport(const QStringList& patterns, size_t from) const
{
    for (size_t index = from; index < reports_.size(); ++index) {
        for (const QString& pattern : patterns) {
            if (matches(reports_[index], pattern))
                return Found{index, reports_[index]};
        }
    }
    return std::nullopt;
}

void LorvikRun::setPrograms(const QString& lorvik, const QString& probe)
{
    lorvikProgram = lorvik;
    probeLibrary = probe;
}

LorvikRun::LorvikRun(const QStringList& arguments)
    : Launch(lorvikProgram, arguments, lorvikEnvironment())
{
}

Report LorvikRun::type(const QString& keyName)
{
    // Until the window is shown and active a key has nowhere to go; the probe says so.
    waitFor("window");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const size_t from = reportCount();
        send(keyName);
        const Found answer = waitFor({"key " + keyName, "unknown-key"}, from, 10s);
        if (answer.report.text.startsWith("key "))
            return answer.report;
        QThread::msleep(10);
    }
    throw std::runtime_error("the program never took the key " + keyName.toStdString());
}

void LorvikRun::close()
{
    type("escape");
    waitForEnd();
}

} // namespace bench
