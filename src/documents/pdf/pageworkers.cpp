/*
 * Forks one process per page range and gives the caller each range's pages as they come back
 * through a pipe. In the child, work() writes one Page record per page and then End, or a Failure
 * with its reason, and exits without returning. In the parent, next() and takeInWhatCame() fill a
 * worker's buffer through read(), and next() cuts whole records from its front. A pipe that ends
 * before the record wanted is complete leads to died(). A pid of -1 marks a process that is no
 * longer to be killed or waited for.
 */
#include "documents/pdf/pageworkers.h"

#include "documents/block.h"
#include "documents/pdf/pagesource.h"
#include "posix/interrupted.h"

#include <poppler-document.h>

#include <QDataStream>
#include <QIODevice>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace documents::pdf {

namespace {

// What a worker sends: records of a kind, a size and that many bytes.
enum class Record : char { Page = 'p', End = 'e', Failure = 'x' };
// The kind's byte and the size's four, as record() streams them; next() reads the same two types
// in the same order. An End record is these five bytes alone, its size 0.
constexpr qsizetype headerBytes = 1 + 4;

QByteArray record(Record kind, const QByteArray& payload)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << qint8(kind) << quint32(payload.size());
    return bytes + payload;
}

// The fields and their order must match decodedPage, as nothing in the bytes names them.
QByteArray encodedPage(const std::vector<Paragraph>& paragraphs)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << quint32(paragraphs.size());
    for (const Paragraph& paragraph : paragraphs)
        stream << paragraph.lines << paragraph.height << paragraph.contentsEntry;
    return bytes;
}

std::vector<Paragraph> decodedPage(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    quint32 count = 0;
    stream >> count;
    std::vector<Paragraph> paragraphs;
    // The count is not trusted for the loop alone: the first read that fails stops it, and the
    // status check below rejects the whole page.
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        Paragraph paragraph;
        stream >> paragraph.lines >> paragraph.height >> paragraph.contentsEntry;
        paragraphs.push_back(std::move(paragraph));
    }
    if (stream.status() != QDataStream::Ok)
        throw DocumentError("a page read by another process came back damaged");
    return paragraphs;
}

// A write may take only part of the bytes, so the rest is offered again from where it stopped.
// When the pipe is full the write blocks, which holds the worker back until the parent reads.
void writeAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = posix::retryOnInterrupt(
            [&] { return ::write(fd, bytes.constData() + sent, size_t(bytes.size() - sent)); });
        // The reading process has gone, or wants no more.
        if (count <= 0)
            ::_exit(EXIT_SUCCESS);
        sent += count;
    }
}

// A worker's share of this process's address space: the workers and this process divide it,
// so that all of them together hold at most twice what this one alone may.
void takeShareOfAddressSpace(size_t processes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    // With three workers the divisor is 4: a limit of 4 GiB leaves each worker 1 GiB, 3 GiB for
    // them all beside the parent's 4.
    limit.rlim_cur /= processes;
    // The hard limit comes down as well, so that the soft one cannot simply be raised again.
    limit.rlim_max = limit.rlim_cur;
    ::setrlimit(RLIMIT_AS, &limit);
}

} // namespace

PageWorkers::PageWorkers(const QByteArray& path, const Furniture& furniture,
                         const std::vector<PageRange>& ranges)
{
    try {
        start(path, furniture, ranges);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws.
        endWorkers(); // those already started
        throw;
    }
}

void PageWorkers::start(const QByteArray& path, const Furniture& furniture,
                        const std::vector<PageRange>& ranges)
{
    // Taken before the fork, so that the child can tell whether its parent is still the same
    // process.
    const pid_t parent = ::getpid();
    for (const PageRange& range : ranges) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw DocumentError(std::string("cannot start reading pages side by side: ") +
                                std::strerror(errno));
        posix::FileDescriptor in(ends[0]);
        posix::FileDescriptor out(ends[1]);
        const pid_t pid = ::fork();
        if (pid < 0)
            throw DocumentError(std::string("cannot start reading pages side by side: ") +
                                std::strerror(errno));
        if (pid == 0) {
            // A worker whose reader has gone ends with it, even one killed outright.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The parent may have ended before prctl took effect, and then no signal would come;
            // the child has been given another parent by now.
            if (::getppid() != parent)
                ::_exit(EXIT_SUCCESS);
            takeShareOfAddressSpace(ranges.size() + 1);
            // With a reading end of its own still open, the worker's writes would not fail once
            // the parent had gone.
            in.close();
            work(path, furniture, range, std::move(out));
        }
        ::fcntl(in.get(), F_SETFL, O_NONBLOCK);
        // The parent's writing end goes out of scope with this iteration. Kept open, it would hold
        // off the end of file by which read() learns that the worker has gone.
        workers_.push_back({range, pid, std::move(in), {}, false});
    }
}

PageWorkers::~PageWorkers()
{
    endWorkers();
}

void PageWorkers::endWorkers()
{
    for (Worker& worker : workers_) {
        worker.pipe.close();
        // The test matters: kill with -1 would signal every process this one may signal. A worker
        // that has finished but was not waited for still holds its pid, so the signal cannot reach
        // a stranger.
        if (worker.pid > 0) {
            ::kill(worker.pid, SIGKILL);
            posix::retryOnInterrupt([&] { return ::waitpid(worker.pid, nullptr, 0); });
        }
    }
}

void PageWorkers::work(const QByteArray& path, const Furniture& furniture, PageRange range,
                       posix::FileDescriptor out)
{
    // The other workers' pipes are theirs; the output the reader reads is the parent's alone,
    // so that the reader sees its end when the parent ends.
    for (Worker& other : workers_) {
        // O_CLOEXEC closes descriptors on exec, not on fork, so the copies the child got are
        // closed by hand.
        other.pipe.close();
        // Keeps endWorkers(), should it run in this copy, from killing the sibling processes.
        other.pid = -1;
    }
    if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    try {
        PageSource source(openDocument(path), furniture);
        for (int page = range.first; page < range.end; ++page)
            writeAll(out.get(), record(Record::Page, encodedPage(source.paragraphs(page))));
        // Tells a range read to its end from a worker that stopped early.
        writeAll(out.get(), record(Record::End, {}));
    } catch (const std::exception& failure) {
        QByteArray payload;
        QDataStream stream(&payload, QIODevice::WriteOnly);
        // Only a DocumentError can say that the content is protected; other exceptions go out with
        // false.
        const auto* error = dynamic_cast<const DocumentError*>(&failure);
        stream << QString::fromUtf8(failure.what()) << bool(error && error->protectedContent());
        writeAll(out.get(), record(Record::Failure, payload));
    }
    ::_exit(EXIT_SUCCESS);
}

bool PageWorkers::read(Worker& worker)
{
    if (worker.pipeEnded)
        return false;
    char buffer[64 * 1024];
    const ssize_t count =
        posix::retryOnInterrupt([&] { return ::read(worker.pipe.get(), buffer, sizeof buffer); });
    if (count > 0) {
        worker.received.append(buffer, count);
        return true;
    }
    // A count of 0 is the end of file and EAGAIN an empty pipe with its writer still there; other
    // errors count as the end, so that next() does not wait on a broken pipe.
    if (count == 0 || errno != EAGAIN)
        worker.pipeEnded = true;
    return false;
}

void PageWorkers::takeInWhatCame()
{
    for (Worker& worker : workers_)
        while (read(worker)) {
        }
}

// Stop calling at the first nullopt: the End record is taken off the buffer like the others, so a
// further call finds the pipe ended and throws through died().
std::optional<std::vector<Paragraph>> PageWorkers::next(size_t index)
{
    Worker& worker = workers_[index];
    for (;;) {
        if (worker.received.size() >= headerBytes) {
            QDataStream stream(worker.received);
            qint8 kind = 0;
            quint32 size = 0;
            stream >> kind >> size;
            // A record may arrive in pieces: with a size of 10 and 12 bytes received, 15 are
            // needed, so the buffer is left as it is until more has come.
            if (worker.received.size() >= headerBytes + qsizetype(size)) {
                const QByteArray payload = worker.received.sliced(headerBytes, size);
                worker.received.remove(0, headerBytes + size);
                switch (Record(kind)) {
                case Record::Page:
                    return decodedPage(payload);
                case Record::End:
                    return std::nullopt;
                case Record::Failure: {
                    QDataStream reason(payload);
                    QString text;
                    bool protectedContent = false;
                    reason >> text >> protectedContent;
                    throw DocumentError(text.toStdString(), protectedContent);
                }
                }
                throw DocumentError("a process reading pages sent what it has no name for");
            }
        }
        // Checked after the buffer, so that whole records sent before the worker ended are still
        // handed out.
        if (worker.pipeEnded)
            died(worker);
        // Waits without a time limit, but only when nothing came; poll also wakes when the writing
        // end closes, and the next read then sees the end.
        if (!read(worker) && !worker.pipeEnded) {
            pollfd ready{worker.pipe.get(), POLLIN, 0};
            posix::retryOnInterrupt([&] { return ::poll(&ready, 1, -1); });
        }
    }
}

void PageWorkers::died(Worker& worker)
{
    int status = 0;
    const pid_t ended = posix::retryOnInterrupt([&] { return ::waitpid(worker.pid, &status, 0); });
    const bool reaped = ended == worker.pid;
    // Once waited for, the pid may be given to another process, so endWorkers() must not signal
    // it.
    if (reaped)
        worker.pid = -1;
    const std::string how = reaped && WIFSIGNALED(status)
                                ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                : std::string("ended before them");
    // Ranges count from 0 and leave out their end: first 10 and end 20 are reported as pages 11 to
    // 20.
    throw DocumentError("pages " + std::to_string(worker.range.first + 1) + " to " +
                        std::to_string(worker.range.end) +
                        " could not be read: the process reading them " + how);
}

} // namespace documents::pdf
