#include "documents/conversion/bookopening.h"

#include "documents/block.h"
#include "documents/format.h"

#include <QList>

#include "posix/interrupted.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace documents {

namespace {

// LORVIK_LIVRO=1: a text file is read as a book, its lines joined into paragraphs and cut
// into sentences.
bool textsReadAsBooks()
{
    return qEnvironmentVariable("LORVIK_LIVRO").trimmed() == QLatin1String("1");
}

// A name that says a book whose content is none (a damaged download, a file renamed) is not
// read as text: its bytes would be noise. HTML is left out: a page may well be a fragment.
void refuseNamedAsBook(const QByteArray& path)
{
    static const QList<QByteArray> bookSuffixes{".epub", ".pdf", ".docx", ".odt", ".fb2"};
    const QByteArray lowerPath = path.toLower();
    for (const QByteArray& suffix : bookSuffixes)
        if (lowerPath.endsWith(suffix))
            throw DocumentError("named as a book (" + suffix.toStdString() + ") but is none");
}

QByteArray headOf(const posix::FileDescriptor& file)
{
    QByteArray head(HeadBytes, Qt::Uninitialized);
    const ssize_t read = posix::retryOnInterrupt(
        [&] { return ::pread(file.get(), head.data(), size_t(head.size()), 0); });
    if (read < 0)
        throw DocumentError(std::string("cannot be read: ") + std::strerror(errno));
    head.truncate(qsizetype(read));
    return head;
}

} // namespace

std::optional<BookToConvert> openBook(const QByteArray& path)
{
    // Only a regular file can be a book. Anything else is not even opened here: opening a
    // named pipe would let its writer in, and closing it again would end that writer's text.
    struct stat status {};
    if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Not blocking, should a named pipe have taken the file's place since.
    posix::FileDescriptor file(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // A zip archive is a book's unless its entries say otherwise, which only the conversion
    // reads: the archive library is not loaded by every reading of a text.
    const QByteArray head = headOf(file);
    if (formatOfHead(head) != Format::PlainText || isZipArchive(head))
        return BookToConvert{std::move(file), {}};
    refuseNamedAsBook(path);
    if (!textsReadAsBooks())
        return std::nullopt;
    return BookToConvert{std::move(file), {QStringLiteral("--texto-como-livro")}};
}

} // namespace documents
