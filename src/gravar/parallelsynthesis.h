#pragma once

#include "lineruns.h"
#include "posix/filedescriptor.h"
#include "runstream.h"

#include <QObject>
#include <QSocketNotifier>

#include <sys/types.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace gravar {

// The runs of a text synthesised in parallel by worker processes, and their sound handed on
// in the text's order.
//
// espeak-ng keeps one global state per process, not safe to share between threads, and that
// state changes a little with each text spoken. Each run is therefore synthesised in a
// process of its own, forked from this one while its espeak-ng is started and has spoken
// nothing: every run starts from the same state, and the sound is the same sample for sample
// whatever the number of workers and whichever worker takes a run.
//
// Lives on the thread that runs the event loop; the workers' pipes are read as they fill.
// Sound that comes ahead of its turn waits here, a bounded amount per run, after which its
// worker waits on its pipe: memory does not grow with the text.
class ParallelSynthesis : public QObject {
    Q_OBJECT

public:
    // Where, in a run, the audio files end: the lines (numbered in the text) after which a
    // part ends, from the run and the samples each of its lines took.
    using Planner =
        std::function<std::vector<qint32>(const LineRun& run, std::span<const qint64> lengths)>;
    // In the worker: the plan for the run just spoken, from its lines' lengths.
    using PlanAsker = std::function<std::vector<qint32>(std::span<const qint64> lengths)>;
    // Runs in the worker process: speaks the run's lines, asks where its parts end, and
    // encodes it into the writer. What it throws is sent back as the run's failure.
    using RunWork =
        std::function<void(const LineRun& run, runstream::Writer& out, const PlanAsker& plan)>;

    struct Sink {
        std::function<void(qsizetype run)> runBegins; // before anything of the run
        runstream::Reader::Events events;             // what the workers sent, in order
        std::function<void(qint32 line)> lineEnded;   // every line, in order
    };

    struct Planning {
        Planner planner;
        // The plan needs the lengths of the runs before: it is made here, in the text's
        // order, as each run's lengths come. Otherwise each worker makes its own.
        bool inOrder = false;
    };

    // Throws nothing: work starts with start(). At most `workers` run at once, at least one and
    // never more than there are runs.
    ParallelSynthesis(std::vector<LineRun> runs, int workers, RunWork work, Planning planning,
                      Sink sink, QObject* parent = nullptr);
    // Kills the workers still running.
    ~ParallelSynthesis() override;

    void start();

signals:
    // Every line has been handed to the sink.
    void finished();
    // A worker or the sink failed; nothing more is handed on.
    void failed(const QString& reason);

private:
    struct Worker {
        LineRun run;
        qsizetype runIndex = 0;
        pid_t pid = -1;
        posix::FileDescriptor pipe;                 // its reading end
        posix::FileDescriptor planPipe;             // the writing end of its plan, until it is sent
        std::optional<std::vector<qint64>> lengths; // of its lines, until planned
        bool begun = false;                         // runBegins told
        QSocketNotifier* notifier = nullptr;        // a child of this, while the pipe is open
        std::unique_ptr<ReceiveBuffer> received;
        bool atEnd = false; // the pipe is closed and the process reaped
        int status = 0;     // its wait status then
        qint32 linesEnded = 0;
    };

    void startWorkers();
    int running() const;
    void startWorker(qsizetype runIndex);
    [[noreturn]] void runInChild(const LineRun& run, posix::FileDescriptor pipe,
                                 posix::FileDescriptor planPipe, pid_t parent);
    void planInOrder();
    void readFrom(Worker& worker);
    void reachEnd(Worker& worker);
    void handOn();
    bool handOnReceived(Worker& worker);
    void fail(const QString& reason);
    void stopWorkers();
    void retire(std::unique_ptr<Worker> worker);
    static void closePipe(Worker& worker);

    const std::vector<LineRun> runs_;
    const int workers_;
    const RunWork work_;
    const Planning planning_;
    const Sink sink_;
    runstream::Reader reader_;
    std::deque<std::unique_ptr<Worker>> inFlight_; // in the text's order: the first is handed on
    std::vector<std::unique_ptr<ReceiveBuffer>> spareBuffers_; // kept, their pages in place
    size_t nextRun_ = 0;
    bool done_ = false;
};

// How many workers this process should run: one for each processor it may run on.
int workersForThisProcess();

} // namespace gravar
