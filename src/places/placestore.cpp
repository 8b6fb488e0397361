#include "placestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace places {

namespace {

// A record is a few dozen bytes; a larger file is not one, and is not read whole.
constexpr qint64 LargestRecord = 1024;

std::runtime_error failure(const QString& what, const QString& reason)
{
    return std::runtime_error((what + QStringLiteral(": ") + reason).toStdString());
}

std::runtime_error systemFailure(const QString& what)
{
    return failure(what, QString::fromLocal8Bit(std::strerror(errno)));
}

bool isStorageKey(const QString& name)
{
    static const QRegularExpression key(QStringLiteral("^[0-9a-f]{64}$"));
    return key.match(name).hasMatch();
}

} // namespace

PlaceStore::PlaceStore(QString folder)
    : folder_(std::move(folder))
{
}

QString PlaceStore::pathOf(const QString& key) const
{
    return folder_ + u'/' + key;
}

std::optional<PlaceRecord> PlaceStore::recall(const QString& key) const
{
    QFile file(pathOf(key));
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists())
            return std::nullopt;
        throw failure(file.fileName(), file.errorString());
    }
    const QByteArray bytes = file.read(LargestRecord + 1);
    if (file.error() != QFileDevice::NoError)
        throw failure(file.fileName(), file.errorString());
    std::optional<PlaceRecord> record = PlaceRecord::decoded(bytes);
    if (!record)
        throw failure(file.fileName(), QStringLiteral("not a place of this program; ignored"));
    return record;
}

void PlaceStore::store(const QString& key, const PlaceRecord& record) const
{
    makeFolder();
    // QSaveFile writes beside the file, flushes the data to the disk (fsync) and renames it
    // over the file only once all of it is there: a full disk or a crash leaves the record
    // before, whole.
    // Unbuffered, so that a write cut short (the disk filled up) is seen here: written from a
    // buffer as it commits, a short write goes unreported.
    QSaveFile file(pathOf(key));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw failure(file.fileName(), file.errorString());
    const QByteArray bytes = record.encoded();
    if (file.write(bytes) != bytes.size())
        throw failure(file.fileName(), QStringLiteral("cannot be written whole (%1)")
                                           .arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (!file.commit())
        throw failure(file.fileName(), file.errorString());
    // The rename itself is in the folder's data, which the rename does not flush.
    flushFolder();
}

void PlaceStore::forget(const QString& key) const
{
    QFile file(pathOf(key));
    if (!file.remove() && file.exists())
        throw failure(file.fileName(), file.errorString());
}

void PlaceStore::prune(int kept) const
{
    const QFileInfoList files = QDir(folder_).entryInfoList(QDir::Files, QDir::Time);
    int seen = 0;
    for (const QFileInfo& file : files) { // newest first
        if (!isStorageKey(file.fileName()) || ++seen <= kept)
            continue;
        if (!QFile::remove(file.filePath()))
            throw failure(file.filePath(), QStringLiteral("cannot be removed"));
    }
}

void PlaceStore::makeFolder() const
{
    if (QFileInfo(folder_).isDir())
        return;
    const QString parent = QFileInfo(folder_).path();
    if (!QDir().mkpath(parent))
        throw failure(parent, QStringLiteral("cannot be made"));
    // The folder tells when the user read and how far: theirs alone.
    if (::mkdir(QFile::encodeName(folder_).constData(), 0700) != 0 && errno != EEXIST)
        throw systemFailure(folder_);
}

void PlaceStore::flushFolder() const
{
    const int fd =
        ::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw systemFailure(folder_);
    const int synced = ::fsync(fd);
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    if (synced != 0)
        throw systemFailure(folder_);
}

} // namespace places
