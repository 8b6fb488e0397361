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
    // Runs in the worker process: speaks the run's lines into the writer. What it throws is
    // sent back as the run's failure.
    using RunWork = std::function<void(const LineRun& run, runstream::Writer& out)>;

    struct Sink {
        std::function<void(std::span<const qint16>)> samples; // the next sound, in order
        std::function<void(qint32 line)> lineEnded;           // every line, in order
    };

    // Throws nothing: work starts with start(). At most `workers` run at once, at least one and
    // never more than there are runs.
    ParallelSynthesis(std::vector<LineRun> runs, int workers, RunWork work, Sink sink,
                      QObject* parent = nullptr);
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
        pid_t pid = -1;
        posix::FileDescriptor pipe;          // its reading end
        QSocketNotifier* notifier = nullptr; // a child of this, while the pipe is open
        std::unique_ptr<ReceiveBuffer> received;
        bool atEnd = false; // the pipe is closed and the process reaped
        int status = 0;     // its wait status then
        qint32 linesEnded = 0;
    };

    void startWorkers();
    int running() const;
    void startWorker(const LineRun& run);
    [[noreturn]] void runInChild(const LineRun& run, posix::FileDescriptor pipe, pid_t parent);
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
