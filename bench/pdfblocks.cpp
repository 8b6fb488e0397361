// lorvik-pdf-blocks: reads a PDF as the reader will and prints its blocks, one a line ("H1 ..."
// for a heading of level 1, "P ..." for a paragraph), for the PDF figures to time in a
// process of its own, as the conversion runs. On stderr it writes when the first block came
// and when the reading ended, as the system's monotonic clock reads (nanoseconds), so that
// the caller can time from its launch.
//   lorvik-pdf-blocks [--threads N] [--quiet] FILE

#include "documents/pdf/pdfreader.h"
#include "posix/processors.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

long long monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char* argv[])
{
    int workers = posix::availableProcessors();
    bool quiet = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc)
            workers = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--quiet") == 0)
            quiet = true;
        else
            file = argv[i];
    }
    if (!file) {
        std::fprintf(stderr, "usage: lorvik-pdf-blocks [--workers N] [--quiet] FILE\n");
        return 2;
    }
    bool first = true;
    try {
        documents::readPdf(
            QByteArray(file),
            [&](const documents::Block& block) {
                if (first) {
                    std::fprintf(stderr, "first-block %lld\n", monotonicNanoseconds());
                    first = false;
                }
                if (quiet)
                    return;
                const QByteArray text = block.text.toUtf8();
                if (block.kind == documents::Block::Kind::Heading)
                    std::printf("H%d %s\n", block.level, text.constData());
                else
                    std::printf("P %s\n", text.constData());
            },
            workers);
    } catch (const documents::DocumentError& error) {
        std::fprintf(stderr, "lorvik-pdf-blocks: %s%s\n", error.what(),
                     error.protectedContent() ? " (protected)" : "");
        return 1;
    }
    std::fprintf(stderr, "end %lld\n", monotonicNanoseconds());
    return 0;
}
