#include "fingerprint.h"

#include "posix/filedescriptor.h"
#include "posix/interrupted.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace places {

namespace {

constexpr qint64 BlockSize = 4096;
constexpr int SampledBlocks = 8; // the first, the last, and six evenly between them

std::runtime_error readFailure(const QString& path)
{
    return std::runtime_error("cannot read " + path.toStdString() + ": " + std::strerror(errno));
}

// Not blocking: a named pipe, already read to its end, would wait here for a writer.
posix::FileDescriptor openForReading(const QString& path)
{
    posix::FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file)
        throw readFailure(path);
    return file;
}

// Reads up to one block at the offset; fewer bytes only at the end of the file.
QByteArray blockAt(int fd, qint64 offset, const QString& path)
{
    QByteArray block(BlockSize, Qt::Uninitialized);
    qint64 got = 0;
    while (got < BlockSize) {
        const ssize_t n = posix::retryOnInterrupt(
            [&] { return ::pread(fd, block.data() + got, size_t(BlockSize - got), offset + got); });
        if (n < 0)
            throw readFailure(path);
        if (n == 0)
            break;
        got += n;
    }
    block.truncate(got);
    return block;
}

} // namespace

QByteArray fingerprintOf(const QString& path)
{
    const posix::FileDescriptor file = openForReading(path);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throw readFailure(path);
    // A pipe or a device has no content to come back to: what it gave is gone once read.
    if (!S_ISREG(status.st_mode))
        throw std::runtime_error(path.toStdString() + " is not a regular file");
    const qint64 size = status.st_size;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const quint64 sizeBytes = qToLittleEndian(quint64(size));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&sizeBytes), sizeof sizeBytes));
    const qint64 lastStart = qMax<qint64>(0, size - BlockSize);
    for (int i = 0; i < SampledBlocks; ++i)
        hash.addData(blockAt(file.get(), lastStart * i / (SampledBlocks - 1), path));
    return hash.result();
}

QString storageKeyOf(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    const QString name = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    return QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(name), QCryptographicHash::Sha256).toHex());
}

} // namespace places
