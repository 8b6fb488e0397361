/*
 * Runs the program with the probe preloaded and turns what they write into lists that a test can
 * search. Commands go to the probe through standard input; collect() splits standard output into
 * timed reports and gathers standard error as raw bytes. waitUntil() is the loop under the waits
 * for reports, error lines and the program's end: it collects, tests a condition and blocks
 * briefly. collect() only adds to the reports, so a reportCount() taken before an action marks
 * where its reports begin.
 */
#include "programrun.h"

#include "environmentedits.h"
#include "speechlog.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>

namespace {

// How long a wait blocks at a time before it lets the caller's events run.
constexpr int pollMilliseconds = 10;

// Matches up to a word's end: "key 1" fits "key 1" and "key 1 x", but not "key 10", where the next
// character is no space.
bool matches(const QString& text, const QString& pattern)
{
    return text.startsWith(pattern) &&
           (text.size() == pattern.size() || text[pattern.size()] == u' ');
}

} // namespace

// The built program, or another copy of it (e.g. the installed /usr/bin/lorvik) named by
// LORVIK_PROGRAM, so that the same checks run against a package.
QString ProgramRun::programPath()
{
    return qEnvironmentVariable("LORVIK_PROGRAM", QStringLiteral(LORVIK_BINARY));
}

QString ProgramRun::probePath()
{
    return QStringLiteral(LORVIK_PROBE);
}

ProgramRun::ProgramRun(const QStringList& arguments)
    : ProgramRun(arguments, Setup{})
{
}

ProgramRun::ProgramRun(const QStringList& arguments, const Setup& setup)
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("LD_PRELOAD", setup.probe.isEmpty() ? probePath() : setup.probe);
    // The edits come after LD_PRELOAD is set, so a setup can also replace or remove it.
    process_.setProcessEnvironment(testsupport::withEdits(variables, setup.environment));
    // With a launcher, its first entry is the process started, and the program's path becomes one
    // of its arguments.
    const QStringList command =
        setup.launcher + QStringList{setup.program.isEmpty() ? programPath() : setup.program} +
        arguments;
    // Taken before start(), so times measured from here include the launch of the process.
    launched_ = Clock::now();
    process_.start(command.first(), command.mid(1));
    if (!process_.waitForStarted())
        qFatal("cannot start %s: %s", qPrintable(command.first()),
               qPrintable(process_.errorString()));
}

ProgramRun::~ProgramRun()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

void ProgramRun::send(const QString& line)
{
    // The probe acts on a line only at its newline. Waiting for the write sends it now, without
    // needing an event loop.
    process_.write(line.toUtf8() + '\n');
    process_.waitForBytesWritten();
}

// The probe reports "key" before it delivers the press, so the returned report marks the start of
// the handling, not its end. A name the probe does not know is answered like a key with no target,
// so it is retried until the time is up.
std::optional<ProgramRun::Report> ProgramRun::type(const QString& keyName, Timeout timeout)
{
    // Until a window or a box shows, a key has nowhere to go: the probe says so, and the key
    // is typed again.
    const Clock::time_point deadline = Clock::now() + timeout;
    const QStringList answers{QStringLiteral("key ") + keyName,
                              QStringLiteral("unknown-key ") + keyName};
    while (Clock::now() < deadline) {
        // Counted before sending, so that an earlier answer for the same key is not taken for this
        // one.
        const size_t from = reportCount();
        send(keyName);
        const auto answer = waitForReport(
            answers, from, std::chrono::duration_cast<Timeout>(deadline - Clock::now()));
        if (!answer)
            return std::nullopt;
        if (answer->text.startsWith(QLatin1String("key ")))
            return answer;
        QThread::msleep(pollMilliseconds);
    }
    return std::nullopt;
}

std::optional<ProgramRun::Report> ProgramRun::waitForReport(const QStringList& patterns,
                                                            size_t from, Timeout timeout)
{
    std::optional<Report> found;
    waitUntil([&] { return (found = findReport(patterns, from)).has_value(); }, timeout);
    return found;
}

std::optional<ProgramRun::Report> ProgramRun::waitForReport(const QString& pattern, size_t from,
                                                            Timeout timeout)
{
    return waitForReport(QStringList{pattern}, from, timeout);
}

std::vector<ProgramRun::Report> ProgramRun::reportsMatching(const QString& pattern)
{
    collect();
    std::vector<Report> found;
    std::copy_if(reports_.begin(), reports_.end(), std::back_inserter(found),
                 [&](const Report& report) { return matches(report.text, pattern); });
    return found;
}

size_t ProgramRun::reportCount()
{
    collect();
    return reports_.size();
}

QStringList ProgramRun::reportTexts()
{
    collect();
    QStringList texts;
    for (const Report& report : reports_)
        texts << report.text;
    return texts;
}

bool ProgramRun::waitForErrorLines(const QString& text, int count, Timeout timeout)
{
    return waitUntil([&] { return testsupport::countContaining(errorLines(), text) >= count; },
                     timeout);
}

QStringList ProgramRun::errorLines()
{
    collect();
    // A line still being written counts once the program has ended.
    const bool ended = process_.state() == QProcess::NotRunning;
    // While the program runs, only text up to the last newline counts; with no newline yet, -1 + 1
    // gives 0 and no lines.
    const qsizetype end = ended ? errors_.size() : errors_.lastIndexOf('\n') + 1;
    return QString::fromUtf8(errors_.left(end)).split(u'\n', Qt::SkipEmptyParts);
}

QStringList ProgramRun::errorLinesOf(const QString& category)
{
    return testsupport::messagesOf(errorLines(), category);
}

QStringList ProgramRun::speechLog()
{
    return errorLinesOf(QString::fromLatin1(testsupport::speechCategory));
}

QStringList ProgramRun::speechLogFrom(const QString& call)
{
    const QStringList log = speechLog();
    const auto first = std::find_if(log.begin(), log.end(),
                                    [&](const QString& line) { return line.contains(call); });
    // When no line contains the call, first is the end and the list is empty.
    return QStringList(first, log.end());
}

bool ProgramRun::waitForEnd(Timeout timeout)
{
    return waitUntil([this] { return process_.state() == QProcess::NotRunning; }, timeout);
}

std::optional<qint64> ProgramRun::memoryKiB(const QByteArray& field) const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
    if (pid() <= 0 || !status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The colon demands the full field name. For VmRSS, "VmRSS:   1234 kB" is cut after 6
        // characters and trimmed to "1234 kB", which yields 1234.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return std::nullopt;
}

bool ProgramRun::waitUntil(const std::function<bool()>& done, Timeout timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // Once the program has ended, everything it wrote has been read.
        const bool ended = process_.state() == QProcess::NotRunning;
        collect();
        if (done())
            return true;
        // Checked after done(), so that the program's last output can still satisfy the wait.
        if (ended)
            return false;
        const auto left = std::chrono::duration_cast<Timeout>(deadline - Clock::now()).count();
        // Returns as soon as a report comes or the program ends (reading standard error
        // meanwhile); with no time left it only looks.
        process_.waitForReadyRead(int(std::clamp<qint64>(left, 0, pollMilliseconds)));
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        // A last look takes in what came during the final wait, so even a zero timeout tests an
        // unmet condition twice while the program runs.
        if (left <= 0) {
            collect();
            return done();
        }
    }
}

// Takes what QProcess has read so far and does not wait. A line without its newline stays in
// pendingOutput_ for the next call.
void ProgramRun::collect()
{
    errors_ += process_.readAllStandardError();
    pendingOutput_ += process_.readAllStandardOutput();
    qsizetype end;
    while ((end = pendingOutput_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pendingOutput_.left(end));
        pendingOutput_.remove(0, end + 1);
        // "<nanoseconds> <what>"; anything else on standard output is not the probe's.
        const qsizetype space = line.indexOf(u' ');
        bool isTime = false;
        const qint64 nanoseconds = line.left(space).toLongLong(&isTime);
        // Without a space, left(-1) is the whole line, so a bare "42" would pass as a time; space
        // > 0 rejects it. The size stored last is read before the report is added, so it is the
        // report's own index.
        if (space > 0 && isTime)
            reports_.push_back({Clock::time_point(std::chrono::nanoseconds(nanoseconds)),
                                line.mid(space + 1), reports_.size()});
    }
}

std::optional<ProgramRun::Report> ProgramRun::findReport(const QStringList& patterns,
                                                         size_t from) const
{
    // The earliest report wins, whichever pattern it fits; a from past the end finds nothing.
    for (size_t index = from; index < reports_.size(); ++index) {
        for (const QString& pattern : patterns) {
            if (matches(reports_[index].text, pattern))
                return reports_[index];
        }
    }
    return std::nullopt;
}
