// lorvik-conversor: the book on standard input, converted into the reader's lines on standard
// output as it is read. Lorvik and lorvik-gravar start it, one process a book, so that a fault
// in a format's library never takes the reading down: its limits below bound what a hostile
// book can cost, and the reader keeps what came before.
//   lorvik-conversor [--texto-como-livro]

#include "bookoutput.h"
#include "documents/block.h"
#include "documents/epub/epubbook.h"
#include "documents/fb2/fb2book.h"
#include "documents/format.h"
#include "documents/html/htmlbook.h"
#include "documents/office/officereaders.h"
#include "documents/pdf/pdfreader.h"
#include "documents/text/textbook.h"
#include "posix/processors.h"
#include "text/codepage.h"
#include "text/textfile.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace {

// The book, as the process was given it: its descriptor's own name reaches the very file.
const QByteArray BookPath = "/proc/self/fd/0";

// No book needs more: a thousand-page PDF takes a few seconds of processor and a few hundred
// megabytes.
constexpr rlim_t MostProcessorSeconds = 300;
constexpr rlim_t MostMemoryBytes = rlim_t(3) << 30;

void setLimit(int resource, rlim_t most)
{
    const rlimit limit{most, most};
    setrlimit(resource, &limit);
}

void limitWhatABookCanCost()
{
    setLimit(RLIMIT_CPU, MostProcessorSeconds);
    setLimit(RLIMIT_CORE, 0); // a crash is the reader's news, not a file on the disk
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for itself.
    setLimit(RLIMIT_AS, MostMemoryBytes);
#endif
}

// A book in a format whose reader is a class: its title and language known before its blocks.
template <typename Book> void convertBook(BookOutput& output)
{
    Book book(BookPath);
    output.startBook(book.info().title, book.info().language);
    book.read([&](const documents::Block& block) { output.add(block); });
}

void convertOffice(BookOutput& output, void (*read)(const QByteArray&, const documents::BlockSink&))
{
    output.startBook(documents::officeTitle(BookPath).value_or(QString()), {});
    read(BookPath, [&](const documents::Block& block) { output.add(block); });
}

void convertText(BookOutput& output)
{
    const QString text = text::CodePage::system().toUnicode(text::readTextFile(BookPath));
    output.startBook({}, {});
    documents::readTextBook(text, [&](const documents::Block& block) { output.add(block); });
}

void convert(BookOutput& output, bool textAsBook)
{
    using documents::Format;
    switch (documents::detectFormat(BookPath)) {
    case Format::Epub:
        return convertBook<documents::EpubBook>(output);
    case Format::Html:
        return convertBook<documents::HtmlBook>(output);
    case Format::Fb2:
        return convertBook<documents::Fb2Book>(output);
    case Format::Docx:
        return convertOffice(output, documents::readDocx);
    case Format::Odt:
        return convertOffice(output, documents::readOdt);
    case Format::Pdf:
        output.startBook({}, {});
        // Its pages read side by side on the processors this process may use: nothing has
        // started a thread or opened a document yet.
        return documents::readPdf(
            BookPath, [&](const documents::Block& block) { output.add(block); },
            posix::availableProcessors());
    case Format::PlainText:
        if (textAsBook)
            return convertText(output);
        throw documents::DocumentError("not a book of any format known");
    }
}

} // namespace

int main(int argc, char* argv[])
{
    limitWhatABookCanCost();
    // A reader that has gone is told by the failed write, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::setlocale(LC_ALL, "");
    const bool textAsBook = argc > 1 && std::strcmp(argv[1], "--texto-como-livro") == 0;
    BookOutput output;
    try {
        convert(output, textAsBook);
        output.end();
    } catch (const documents::DocumentError& failure) {
        output.fail(QString::fromUtf8(failure.what()), failure.protectedContent());
    } catch (const std::exception& failure) {
        output.fail(QString::fromUtf8(failure.what()), false);
    }
    return EXIT_SUCCESS;
}
