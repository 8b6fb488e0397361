// Holds a large text as the reader does (its pages mapped, and guarded against their loss),
// then meets a SIGBUS that is not the text's: a page another mapped file lost ("elsewhere"),
// or one sent with kill ("sent"). With "handler-first", a SIGBUS handler is installed before
// the text is read, and says "passed on" and exits with 3 when the signal reaches it.
// tst_textlinesfile runs it, to see such a SIGBUS end the program as it would have without
// the text.
//
// busfault TEXT elsewhere|sent [handler-first]

#include "posix/filedescriptor.h"
#include "text/textlines.h"

#include <QByteArray>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void sayPassedOn(int, siginfo_t*, void*)
{
    static const char said[] = "passed on\n";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, said, sizeof said - 1);
    _exit(3);
}

void installHandler()
{
    struct sigaction handler {};
    handler.sa_sigaction = sayPassedOn;
    handler.sa_flags = SA_SIGINFO;
    sigemptyset(&handler.sa_mask);
    sigaction(SIGBUS, &handler, nullptr);
}

// Maps two pages of a file of its own, cuts the file short, and reads the second page.
int readLostPageElsewhere(const QByteArray& textPath)
{
    const QByteArray path = textPath + ".other";
    const posix::FileDescriptor file(
        ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    if (!file || ftruncate(file.get(), off_t(2 * page)) != 0)
        return 1;
    void* const pages = mmap(nullptr, 2 * page, PROT_READ, MAP_SHARED, file.get(), 0);
    ::unlink(path.constData());
    if (pages == MAP_FAILED || ftruncate(file.get(), 0) != 0)
        return 1;
    return static_cast<volatile char*>(pages)[page]; // SIGBUS: the page is past the file's end
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const QByteArray fault = argv[2];
    if (argc > 3 && QByteArray(argv[3]) == "handler-first")
        installHandler();
    text::TextLines lines;
    lines.readFile(argv[1]);
    std::printf("%d lines\n", lines.count());
    std::fflush(stdout);
    if (fault == "elsewhere")
        return readLostPageElsewhere(argv[1]);
    if (fault == "sent")
        return ::kill(getpid(), SIGBUS) == 0 ? 0 : 1;
    return 2;
}
