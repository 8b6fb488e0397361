#include "parallelsynthesis.h"

#include "logging.h"
#include "messages/messages.h"
#include "posix/interrupted.h"

#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gravar {

namespace {

// Sound of a run waiting for its turn is held up to this much; its worker then waits. About a
// whole run's sound at the normal rate (see RunBytes): with less, the worker a run behind the
// first one waited on its pipe for a tenth of the export (two workers kept 1.6 of two
// processors busy; with this, 1.8).
constexpr qsizetype HeldBytesPerRun = qsizetype(16) << 20;
// What one read takes off a pipe before the event loop runs again, and what a pipe is asked
// to hold: the sound comes at hundreds of times its pace, and every wake-up of the reader
// costs as much as copying many kilobytes.
constexpr qsizetype ReadBytes = qsizetype(1) << 20;

// The signals the program stops on. A worker must not take them as its parent does: its
// handlers would write into the parent's signal pipe.
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t stopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : StopSignals)
        sigaddset(&set, signalNumber);
    return set;
}

// In the worker, before anything else: Ctrl-C and a hang-up reach the whole process group,
// and the parent, which gets them too, ends the workers itself; a worker whose parent is gone
// ends at once.
void becomeWorker(pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(1);
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    const sigset_t stops = stopSignalSet();
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

QString endedHow(int status)
{
    if (WIFSIGNALED(status))
        return messages::shown(messages::Id::EndedBySignal).arg(WTERMSIG(status));
    return messages::shown(messages::Id::ExitedWithCode).arg(WEXITSTATUS(status));
}

} // namespace

int workersForThisProcess()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, QThread::idealThreadCount());
}

ParallelSynthesis::ParallelSynthesis(std::vector<LineRun> runs, int workers, RunWork work,
                                     Planning planning, Sink sink, QObject* parent)
    : QObject(parent)
    , runs_(std::move(runs))
    , workers_(std::clamp(workers, 1, std::max(1, int(runs_.size()))))
    , work_(std::move(work))
    , planning_(std::move(planning))
    , sink_(std::move(sink))
{
}

ParallelSynthesis::~ParallelSynthesis()
{
    stopWorkers();
}

void ParallelSynthesis::start()
{
    qCDebug(lcGravar) << runs_.size() << "runs on" << workers_ << "workers";
    startWorkers();
    handOn(); // a text with no runs is done at once
}

int ParallelSynthesis::running() const
{
    return int(std::count_if(inFlight_.begin(), inFlight_.end(),
                             [](const auto& worker) { return !worker->atEnd; }));
}

// Keeps every worker busy, with at most twice as many runs started as there are workers, so
// that the sound held back for order stays bounded.
void ParallelSynthesis::startWorkers()
{
    while (!done_ && nextRun_ < runs_.size() && running() < workers_ &&
           qsizetype(inFlight_.size()) < 2 * qsizetype(workers_))
        startWorker(qsizetype(nextRun_++));
}

void ParallelSynthesis::startWorker(qsizetype runIndex)
{
    const LineRun& run = runs_[size_t(runIndex)];
    int ends[2];
    int planEnds[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0 || (planning_.inOrder && ::pipe2(planEnds, O_CLOEXEC) != 0))
        return fail(messages::shown(messages::Id::SynthesisNotStarted).arg(qt_error_string(errno)));
    posix::FileDescriptor readEnd(ends[0]);
    posix::FileDescriptor writeEnd(ends[1]);
    posix::FileDescriptor planReadEnd(planEnds[0]);
    posix::FileDescriptor planWriteEnd(planEnds[1]);
    // No stop signal may reach the worker before it has set its own handling.
    const sigset_t stops = stopSignalSet();
    sigset_t former;
    sigprocmask(SIG_BLOCK, &stops, &former);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        readEnd.close();
        planWriteEnd.close();
        runInChild(run, std::move(writeEnd), std::move(planReadEnd), parent);
    }
    const int forkError = errno;
    sigprocmask(SIG_SETMASK, &former, nullptr);
    writeEnd.close();
    planReadEnd.close();
    if (pid < 0)
        return fail(
            messages::shown(messages::Id::SynthesisNotStarted).arg(qt_error_string(forkError)));
    fcntl(readEnd.get(), F_SETFL, fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
    // Where the system allows it (pipe-max-size).
    fcntl(readEnd.get(), F_SETPIPE_SZ, int(ReadBytes));
    auto worker = std::make_unique<Worker>();
    worker->run = run;
    worker->runIndex = runIndex;
    worker->pid = pid;
    worker->planPipe = std::move(planWriteEnd);
    if (spareBuffers_.empty()) {
        worker->received = std::make_unique<ReceiveBuffer>(HeldBytesPerRun + ReadBytes);
    } else {
        worker->received = std::move(spareBuffers_.back());
        spareBuffers_.pop_back();
    }
    worker->notifier = new QSocketNotifier(readEnd.get(), QSocketNotifier::Read, this);
    worker->pipe = std::move(readEnd);
    Worker* raw = worker.get();
    connect(worker->notifier, &QSocketNotifier::activated, this, [this, raw] { readFrom(*raw); });
    inFlight_.push_back(std::move(worker));
    qCDebug(lcGravar) << "run of lines" << run.first << "to" << run.end - 1 << "in worker" << pid;
}

namespace {

// In the worker: the plan the parent sends, a count and that many line numbers.
std::vector<qint32> readPlan(const posix::FileDescriptor& pipe)
{
    const auto readAll = [&pipe](void* into, size_t size) {
        for (size_t done = 0; done < size;) {
            const ssize_t count = posix::retryOnInterrupt(
                [&] { return ::read(pipe.get(), static_cast<char*>(into) + done, size - done); });
            if (count <= 0)
                _exit(1); // the parent is gone or stopped
            done += size_t(count);
        }
    };
    qint32 count = 0;
    readAll(&count, sizeof count);
    std::vector<qint32> lines(size_t(std::max(count, 0)));
    readAll(lines.data(), lines.size() * sizeof(qint32));
    return lines;
}

} // namespace

void ParallelSynthesis::runInChild(const LineRun& run, posix::FileDescriptor pipe,
                                   posix::FileDescriptor planPipe, pid_t parent)
{
    becomeWorker(parent);
    // The other runs' pipes are the parent's to read and write.
    for (const auto& worker : inFlight_) {
        worker->pipe.close();
        worker->planPipe.close();
    }
    runstream::Writer out(std::move(pipe));
    const PlanAsker plan = [&](std::span<const qint64> lengths) {
        if (!planning_.inOrder)
            return planning_.planner ? planning_.planner(run, lengths) : std::vector<qint32>{};
        out.lengths(lengths);
        out.flush();
        return readPlan(planPipe);
    };
    try {
        try {
            work_(run, out, plan);
        } catch (const std::system_error&) {
            throw; // the pipe itself
        } catch (const std::exception& error) {
            out.failure(QString::fromUtf8(error.what()));
        }
        out.flush();
    } catch (const std::exception&) {
        _exit(1); // the parent is gone or stopped reading
    }
    _exit(0);
}

// Each run's plan as soon as the runs before it have theirs, sent to its worker, which waits
// for it before it encodes.
void ParallelSynthesis::planInOrder()
{
    for (const auto& worker : inFlight_) {
        if (!worker->planPipe)
            continue; // planned
        if (!worker->lengths)
            return;
        const std::vector<qint32> lines = planning_.planner(worker->run, *worker->lengths);
        worker->lengths.reset();
        QByteArray plan;
        const qint32 count = qint32(lines.size());
        plan.append(reinterpret_cast<const char*>(&count), sizeof count);
        plan.append(reinterpret_cast<const char*>(lines.data()),
                    qsizetype(lines.size() * sizeof(qint32)));
        // A few bytes: the pipe takes them at once. A worker already gone is seen on its own
        // pipe.
        posix::retryOnInterrupt(
            [&] { return ::write(worker->planPipe.get(), plan.constData(), size_t(plan.size())); });
        worker->planPipe.close();
    }
}

void ParallelSynthesis::readFrom(Worker& worker)
{
    const std::span<char> room = worker.received->room(ReadBytes);
    const ssize_t count = posix::retryOnInterrupt(
        [&] { return ::read(worker.pipe.get(), room.data(), room.size()); });
    if (count > 0)
        worker.received->added(count);
    if (planning_.inOrder && worker.planPipe && !worker.lengths) {
        worker.lengths = runstream::Reader::takeLengths(*worker.received);
        if (worker.lengths)
            planInOrder();
    }
    if (count < 0 && errno == EAGAIN)
        return;
    if (count < 0)
        return fail(messages::shown(messages::Id::SynthesisNotRead).arg(qt_error_string(errno)));
    if (count == 0)
        reachEnd(worker);
    const bool ended = worker.atEnd;
    if (&worker == inFlight_.front().get())
        handOn(); // which may end with the worker gone
    else if (!ended && worker.received->size() >= HeldBytesPerRun)
        worker.notifier->setEnabled(false); // until its turn comes
    if (ended)
        startWorkers();
}

// The notifier goes once its signal is handled: this may run inside that signal.
void ParallelSynthesis::closePipe(Worker& worker)
{
    if (worker.notifier) {
        worker.notifier->setEnabled(false);
        worker.notifier->deleteLater();
        worker.notifier = nullptr;
    }
    worker.pipe.close();
}

void ParallelSynthesis::reachEnd(Worker& worker)
{
    closePipe(worker);
    posix::retryOnInterrupt([&] { return waitpid(worker.pid, &worker.status, 0); });
    worker.pid = -1;
    worker.atEnd = true;
}

// Hands on the sound of the first run in flight, and of those after it that are complete.
void ParallelSynthesis::handOn()
{
    while (!done_ && !inFlight_.empty()) {
        Worker& first = *inFlight_.front();
        if (first.notifier)
            first.notifier->setEnabled(true);
        if (!handOnReceived(first) || !first.atEnd)
            return;
        const qint32 lines = first.run.end - first.run.first;
        if (first.linesEnded != lines || first.status != 0)
            return fail(messages::shown(messages::Id::RunFailed).arg(endedHow(first.status)));
        retire(std::move(inFlight_.front()));
        inFlight_.pop_front();
        startWorkers();
    }
    if (!done_ && nextRun_ == runs_.size()) {
        done_ = true;
        emit finished();
    }
}

// False once the run or the sink has failed.
bool ParallelSynthesis::handOnReceived(Worker& worker)
{
    QString failure;
    try {
        if (!worker.begun) {
            worker.begun = true;
            sink_.runBegins(worker.runIndex);
        }
        runstream::Reader::Events events = sink_.events;
        events.lineEnd = [&](qint64 samples) {
            sink_.events.lineEnd(samples);
            sink_.lineEnded(worker.run.first + worker.linesEnded++);
        };
        events.failure = [&](const QString& reason) { failure = reason; };
        reader_.take(*worker.received, events);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure.isEmpty())
        return true;
    fail(failure);
    return false;
}

void ParallelSynthesis::retire(std::unique_ptr<Worker> worker)
{
    worker->received->clear();
    spareBuffers_.push_back(std::move(worker->received));
}

void ParallelSynthesis::fail(const QString& reason)
{
    if (done_)
        return;
    done_ = true;
    stopWorkers();
    emit failed(reason);
}

void ParallelSynthesis::stopWorkers()
{
    for (const auto& worker : inFlight_) {
        closePipe(*worker);
        worker->planPipe.close();
        if (worker->pid > 0) {
            kill(worker->pid, SIGKILL);
            posix::retryOnInterrupt([&] { return waitpid(worker->pid, nullptr, 0); });
        }
    }
    inFlight_.clear();
}

} // namespace gravar
