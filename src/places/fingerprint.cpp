#include "fingerprint.h"

#include "posix/interrupted.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace places {

namespace {

constexpr qint64 BlockSize = 4096;
constexpr int SampledBlocks = 8; // the first, the last, and six evenly between them

std::runtime_error readFailure()
{
    return std::runtime_error(std::string("cannot read the text: ") + std::strerror(errno));
}

// Reads up to one block at the offset; fewer bytes only at the end of the file.
QByteArray blockAt(int fd, qint64 offset)
{
    QByteArray block(BlockSize, Qt::Uninitialized);
    qint64 got = 0;
    while (got < BlockSize) {
        const ssize_t n = posix::retryOnInterrupt(
            [&] { return ::pread(fd, block.data() + got, size_t(BlockSize - got), offset + got); });
        if (n < 0)
            throw readFailure();
        if (n == 0)
            break;
        got += n;
    }
    block.truncate(got);
    return block;
}

// The path made absolute and rid of "." and ".." and doubled slashes by its spelling alone, as
// QDir::cleanPath does, but on the bytes: for a text whose canonical path cannot be found.
QByteArray absoluteByName(const QByteArray& path)
{
    QByteArray absolute = path;
    if (!path.startsWith('/')) {
        char here[PATH_MAX];
        absolute = QByteArray(::getcwd(here, sizeof here) ? here : "") + '/' + path;
    }
    QList<QByteArray> kept;
    for (const QByteArray& part : absolute.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    return '/' + kept.join('/');
}

QByteArray canonicalOf(const QByteArray& path)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(path.constData(), nullptr), &std::free);
    return resolved ? QByteArray(resolved.get()) : absoluteByName(path);
}

} // namespace

QByteArray fingerprintOf(const posix::FileDescriptor& text)
{
    struct stat status {};
    if (!text || ::fstat(text.get(), &status) != 0)
        throw std::runtime_error("the text is not a regular file (a pipe or a device)");
    // A pipe or a device has no content to come back to: what it gave is gone once read.
    if (!S_ISREG(status.st_mode))
        throw std::runtime_error("the text is not a regular file (a pipe or a device)");
    const qint64 size = status.st_size;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const quint64 sizeBytes = qToLittleEndian(quint64(size));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&sizeBytes), sizeof sizeBytes));
    const qint64 lastStart = qMax<qint64>(0, size - BlockSize);
    for (int i = 0; i < SampledBlocks; ++i)
        hash.addData(blockAt(text.get(), lastStart * i / (SampledBlocks - 1)));
    return hash.result();
}

QByteArray fingerprintOf(const QString& path)
{
    const posix::FileDescriptor text(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!text)
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + std::strerror(errno));
    return fingerprintOf(text);
}

QString storageKeyOf(const QByteArray& path, const QByteArray& reading)
{
    // A NUL never stands in a path, so no path and reading make another path's key.
    const QByteArray named =
        reading.isEmpty() ? canonicalOf(path) : canonicalOf(path) + '\0' + reading;
    return QString::fromLatin1(QCryptographicHash::hash(named, QCryptographicHash::Sha256).toHex());
}

} // namespace places
