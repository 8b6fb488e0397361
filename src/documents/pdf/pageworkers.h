#pragma once

#include "documents/pdf/furniture.h"
#include "documents/pdf/paragraphs.h"
#include "posix/filedescriptor.h"

#include <QByteArray>

#include <optional>
#include <sys/types.h>
#include <vector>

namespace documents::pdf {

// Pages [first, end) of a document.
struct PageRange {
    int first = 0;
    int end = 0;
};

// Ranges of a document's pages read side by side, each by a process of its own: a fork of
// this one that opens the document anew and sends each page's paragraphs back through a pipe,
// in order, its furniture the one this process learned (so that it reads no sample again).
// Processes, not threads, because poppler documents used at the same time in one process are not
// safe, and because a fault in one stays in it. A worker has this process's limits (setrlimit's are
// inherited), its address space this one's divided by the number of processes reading the document,
// and dies with it. Fork only where the process runs a single thread and holds no
// poppler document: the child goes on with a copy of everything else, as it was at the fork.
class PageWorkers {
public:
    PageWorkers(const QByteArray& path, const Furniture& furniture,
                const std::vector<PageRange>& ranges);
    // Kills the workers still reading: their pages are no longer wanted.
    ~PageWorkers();
    PageWorkers(const PageWorkers&) = delete;
    PageWorkers& operator=(const PageWorkers&) = delete;

    size_t size() const { return workers_.size(); }
    // The worker's next page's paragraphs, waiting for them; none after its last page. Throws
    // DocumentError where the worker failed, with the worker's reason, or where it died.
    std::optional<std::vector<Paragraph>> next(size_t worker);
    // Takes in what the workers have sent so far, without waiting: a worker whose pipe is full
    // waits for this until its turn comes.
    void takeInWhatCame();

private:
    struct Worker {
        PageRange range;
        pid_t pid = -1;
        posix::FileDescriptor pipe;
        QByteArray received;
        bool pipeEnded = false;
    };
    std::vector<Worker> workers_;

    void start(const QByteArray& path, const Furniture& furniture,
               const std::vector<PageRange>& ranges);
    void endWorkers();
    [[noreturn]] void work(const QByteArray& path, const Furniture& furniture, PageRange range,
                           posix::FileDescriptor out);
    // Reads what the pipe holds; false when nothing came (it would block, or it ended).
    bool read(Worker& worker);
    [[noreturn]] void died(Worker& worker);
};

} // namespace documents::pdf
