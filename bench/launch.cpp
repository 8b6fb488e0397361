/*
 * Runs the reader and the baseline commands as child processes and reads the memory of a process
 * tree. LorvikRun turns a missing report, key or exit into an exception, so a figure stops rather
 * than carry on with a bad value. BaselineRun keeps its launch time for the caller to subtract
 * from, and its destructor leaves no command running.
 */
#include "launch.h"

#include "bookfiles.h"
#include "speechlog.h"

#include <QFile>

#include <stdexcept>

namespace bench {

namespace {

// Shared by every LorvikRun and read only as one is constructed: setPrograms affects later runs,
// not one already started.
QString lorvikProgram;
QString probeLibrary;

} // namespace

void LorvikRun::setPrograms(const QString& lorvik, const QString& probe)
{
    lorvikProgram = lorvik;
    probeLibrary = probe;
}

// The caller's environment comes after the defaults, so that its entries can replace them.
LorvikRun::LorvikRun(const QStringList& arguments, const QStringList& environment)
    : ProgramRun(arguments,
                 {.environment = QStringList{"LORVIK_PROBE_TIMING=1", "QT_QPA_PLATFORM=offscreen",
                                             "LORVIK_LEMBRAR=0"} +
                                 testsupport::speechLogEnvironment() + environment,
                  .program = lorvikProgram,
                  .probe = probeLibrary})
{
}

Report LorvikRun::expect(const QStringList& patterns, size_t from, Timeout timeout)
{
    if (const auto found = waitForReport(patterns, from, timeout))
        return *found;
    throw std::runtime_error("the reader did not report \"" + patterns.join(" or ").toStdString() +
                             "\"");
}

Report LorvikRun::press(const QString& keyName)
{
    if (const auto key = type(keyName))
        return *key;
    throw std::runtime_error("the reader never took the key " + keyName.toStdString());
}

void LorvikRun::close()
{
    press(QStringLiteral("escape"));
    if (!waitForEnd(30s))
        throw std::runtime_error("the reader did not end on Esc");
}

BaselineRun::BaselineRun(const QString& program, const QStringList& arguments)
{
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    // Read before start(), so that the cost of creating the process counts in the time.
    launched_ = Clock::now();
    process_.start(program, arguments);
    if (!process_.waitForStarted())
        throw std::runtime_error("cannot start " + program.toStdString() + ": " +
                                 process_.errorString().toStdString());
}

BaselineRun::~BaselineRun()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

void BaselineRun::waitForEnd(std::chrono::milliseconds timeout)
{
    // waitForFinished() also returns false for a process that has already ended; without the state
    // check that would pass for a timeout.
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(int(timeout.count())))
        throw std::runtime_error(process_.program().toStdString() + " did not end");
}

bool hasProcessOfItsOwn(qint64 pid)
{
    return !bookfiles::childProcesses(pid).isEmpty();
}

double proportionalShareBytes(qint64 pid)
{
    // "Pss:  1234 kB" gives 1234, then 1,263,616 bytes. The colon keeps out longer names such as
    // "Pss_Anon:".
    double kilobytes = 0;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    // A process that has just ended has none.
    if (rollup.open(QIODevice::ReadOnly))
        for (const QByteArray& line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                kilobytes += line.mid(4).trimmed().split(' ').value(0).toDouble();
    double bytes = kilobytes * 1024;
    // Each child adds its own children in turn. A process whose rollup cannot be opened adds
    // nothing itself, but its children are still asked for.
    for (const qint64 child : bookfiles::childProcesses(pid))
        bytes += proportionalShareBytes(child);
    return bytes;
}

} // namespace bench
