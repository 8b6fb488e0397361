#include "leftovers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <map>
#include <stdexcept>
#include <unistd.h>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto pollInterval = std::chrono::milliseconds(50);

struct Process {
    pid_t parent = 0;
    QString name;
};

// Every running process by its id, from /proc/<id>/stat ("1234 (name) S 1 ..."); an ended one
// (a zombie, waiting for its parent to collect it) runs no more and is left out.
std::map<pid_t, Process> runningProcesses()
{
    std::map<pid_t, Process> processes;
    const QStringList ids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& id : ids) {
        bool isNumber = false;
        const pid_t pid = id.toInt(&isNumber);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
        if (!isNumber || !stat.open(QIODevice::ReadOnly))
            continue; // not a process, or one that ended meanwhile
        const QByteArray line = stat.readAll();
        // The name may hold spaces and parentheses: the fields go on after the last ')'.
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (open < 0 || close < open || fields.size() < 2 || fields[0] == "Z" || fields[0] == "X")
            continue;
        processes[pid] = {pid_t(fields[1].toInt()),
                          QString::fromUtf8(line.mid(open + 1, close - open - 1))};
    }
    return processes;
}

// This process's running children, theirs, and so on, by name.
std::map<pid_t, QString> runningDescendants()
{
    const std::map<pid_t, Process> processes = runningProcesses();
    std::map<pid_t, QString> descendants;
    std::vector<pid_t> parents{getpid()};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const auto& [pid, process] : processes) {
            if (process.parent == parent && descendants.emplace(pid, process.name).second)
                parents.push_back(pid);
        }
    }
    return descendants;
}

QStringList named(const std::map<pid_t, QString>& processes)
{
    QStringList names;
    for (const auto& [pid, name] : processes)
        names << QStringLiteral("%1 %2").arg(name).arg(pid);
    return names;
}

void sleepFor(std::chrono::milliseconds length)
{
    QThread::msleep(static_cast<unsigned long>(length.count()));
}

// "lorvik 1234": the program that plays a stream, from the properties its client gave.
QString playedBy(const QJsonObject& stream)
{
    const QJsonObject properties = stream[QLatin1String("properties")].toObject();
    const QString program = properties[QLatin1String("application.process.binary")].toString(
        properties[QLatin1String("application.name")].toString(QStringLiteral("a program")));
    const QString pid = properties[QLatin1String("application.process.id")].toString();
    return pid.isEmpty() ? program : program + u' ' + pid;
}

// The programs playing on the sound server now, as pactl lists its sink inputs.
QStringList streamsNow()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {"--format=json", "list", "sink-inputs"});
    if (!pactl.waitForFinished(10000) || pactl.exitStatus() != QProcess::NormalExit ||
        pactl.exitCode() != 0) {
        const QString said = QString::fromUtf8(pactl.readAllStandardError()).trimmed();
        throw std::runtime_error("cannot ask the sound server which streams play: " +
                                 (said.isEmpty() ? pactl.errorString() : said).toStdString());
    }
    QStringList streams;
    for (const QJsonValue& stream : QJsonDocument::fromJson(pactl.readAllStandardOutput()).array())
        streams << playedBy(stream.toObject());
    return streams;
}

} // namespace

QStringList endLeftoverProcesses(std::chrono::milliseconds grace)
{
    // Servers told to end take a moment to end their own helpers.
    const Clock::time_point deadline = Clock::now() + grace;
    std::map<pid_t, QString> left = runningDescendants();
    while (!left.empty() && Clock::now() < deadline) {
        sleepFor(pollInterval);
        left = runningDescendants();
    }
    for (const auto& [pid, name] : left)
        ::kill(pid, SIGKILL);
    // Gone, or ended and waiting to be collected by their parent.
    const Clock::time_point killedBy = Clock::now() + grace;
    while (!runningDescendants().empty() && Clock::now() < killedBy)
        sleepFor(pollInterval);
    return named(left);
}

QStringList playingStreams(std::chrono::milliseconds grace)
{
    // The server drops a program's streams once it sees the program's connection close.
    const Clock::time_point deadline = Clock::now() + grace;
    QStringList streams = streamsNow();
    while (!streams.isEmpty() && Clock::now() < deadline) {
        sleepFor(pollInterval);
        streams = streamsNow();
    }
    return streams;
}

} // namespace bench
