#include "placestore.h"

#include "statefolder.h"

#include "posix/interrupted.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace places {

namespace {

// A record is a few dozen bytes; a larger file is not one, and is not read whole.
constexpr qint64 LargestRecord = 1024;
// Tries at a name for the file a record is written to before it is renamed over the record.
constexpr int TemporaryNameTries = 16;

bool isStorageKey(QByteArrayView name)
{
    return name.size() == 64 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

QByteArray nameOf(const QString& key)
{
    const QByteArray name = key.toLatin1();
    if (!isStorageKey(name))
        throw StateFolder::failure(key, QStringLiteral("not the name of a record"));
    return name;
}

// The record file, checked again once open: a regular file that has not grown past a record
// since it was looked at.
void requireOpenRecord(const StateFolder& folder, int file, const QByteArray& name)
{
    struct stat status {};
    if (::fstat(file, &status) != 0)
        throw StateFolder::systemFailure(folder.pathOf(name));
    folder.requireRecordFile(status, name);
    if (status.st_size > LargestRecord)
        throw StateFolder::failure(folder.pathOf(name),
                                   QStringLiteral("larger than a record; ignored"));
}

QByteArray readRecordFile(const StateFolder& folder, int file, const QByteArray& name)
{
    QByteArray bytes(LargestRecord + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = posix::retryOnInterrupt(
            [&] { return ::read(file, bytes.data() + got, size_t(bytes.size() - got)); });
        if (n < 0)
            throw StateFolder::systemFailure(folder.pathOf(name));
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

void writeWhole(int file, const QByteArray& bytes, const QString& path)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = posix::retryOnInterrupt([&] {
            return ::write(file, bytes.constData() + written, size_t(bytes.size() - written));
        });
        if (n <= 0) // a full disk may first cut a write short, then refuse the rest
            throw StateFolder::failure(
                path, QStringLiteral("cannot be written whole (%1)")
                          .arg(QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC))));
        written += n;
    }
}

// A new file beside the record, holding the bytes, flushed to the disk; its name. O_EXCL and
// O_NOFOLLOW: it is made here, never opened through a link or over a file already there.
QByteArray writeTemporary(const StateFolder& folder, const QByteArray& name,
                          const QByteArray& bytes)
{
    for (int i = 0; i < TemporaryNameTries; ++i) {
        const QByteArray temporary =
            '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        posix::FileDescriptor file(posix::retryOnInterrupt([&] {
            return ::openat(folder.descriptor(), temporary.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }));
        if (!file && errno == EEXIST)
            continue;
        if (!file)
            throw StateFolder::systemFailure(folder.pathOf(temporary));
        try {
            writeWhole(file.get(), bytes, folder.pathOf(name));
            if (::fsync(file.get()) != 0)
                throw StateFolder::systemFailure(folder.pathOf(temporary));
        } catch (...) {
            ::unlinkat(folder.descriptor(), temporary.constData(), 0);
            throw;
        }
        return temporary;
    }
    throw StateFolder::failure(folder.pathOf(name),
                               QStringLiteral("no name is free for the file written beside it"));
}

struct ClosesListing {
    void operator()(DIR* listing) const { ::closedir(listing); }
};

struct Written {
    struct timespec time;
    QByteArray name;
};

// The records in the folder and when each was last written; links, pipes, folders and
// anything else at a record's name are not records, and are not counted.
std::vector<Written> recordsIn(const StateFolder& folder)
{
    posix::FileDescriptor listed(::fcntl(folder.descriptor(), F_DUPFD_CLOEXEC, 0));
    if (!listed)
        throw StateFolder::systemFailure(folder.path());
    const std::unique_ptr<DIR, ClosesListing> entries(::fdopendir(listed.get()));
    if (!entries)
        throw StateFolder::systemFailure(folder.path());
    listed.release(); // the listing's now, closed with it
    std::vector<Written> records;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(entries.get());
        if (!entry)
            break;
        const QByteArray name(entry->d_name);
        if (!isStorageKey(name))
            continue;
        const std::optional<struct stat> status = folder.entryAt(name);
        if (status && folder.isRecordFile(*status))
            records.push_back({status->st_mtim, name});
    }
    if (errno != 0)
        throw StateFolder::systemFailure(folder.path());
    return records;
}

bool newerFirst(const Written& a, const Written& b)
{
    if (a.time.tv_sec != b.time.tv_sec)
        return a.time.tv_sec > b.time.tv_sec;
    if (a.time.tv_nsec != b.time.tv_nsec)
        return a.time.tv_nsec > b.time.tv_nsec;
    return a.name < b.name;
}

} // namespace

PlaceStore::PlaceStore(QString folder)
    : folder_(std::move(folder))
{
}

std::optional<PlaceRecord> PlaceStore::recall(const QString& key) const
{
    const QByteArray name = nameOf(key);
    const std::optional<StateFolder> folder = StateFolder::open(folder_);
    if (!folder)
        return std::nullopt;
    // Looked at before it is opened: a device is never opened at all (opening some does
    // something), and a pipe is not waited on.
    const std::optional<struct stat> entry = folder->entryAt(name);
    if (!entry)
        return std::nullopt;
    folder->requireRecordFile(*entry, name);
    // O_NONBLOCK and O_NOFOLLOW all the same: what is at the name may have changed since.
    const posix::FileDescriptor file(posix::retryOnInterrupt([&] {
        return ::openat(folder->descriptor(), name.constData(),
                        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    }));
    if (!file) {
        if (errno == ENOENT)
            return std::nullopt;
        throw StateFolder::systemFailure(folder->pathOf(name));
    }
    requireOpenRecord(*folder, file.get(), name);
    std::optional<PlaceRecord> record =
        PlaceRecord::decoded(readRecordFile(*folder, file.get(), name));
    if (!record)
        throw StateFolder::failure(folder->pathOf(name),
                                   QStringLiteral("not a place of this program; ignored"));
    return record;
}

void PlaceStore::store(const QString& key, const PlaceRecord& record) const
{
    const QByteArray name = nameOf(key);
    const StateFolder folder = StateFolder::make(folder_);
    if (const std::optional<struct stat> entry = folder.entryAt(name))
        folder.requireRecordFile(*entry, name);
    const QByteArray temporary = writeTemporary(folder, name, record.encoded());
    // A rename replaces whatever is at the name, a link included, and never follows it: should
    // a link have taken the record's place since it was looked at, the link goes, not its target.
    if (::renameat(folder.descriptor(), temporary.constData(), folder.descriptor(),
                   name.constData()) != 0) {
        const std::runtime_error failure = StateFolder::systemFailure(folder.pathOf(name));
        ::unlinkat(folder.descriptor(), temporary.constData(), 0);
        throw failure;
    }
    // The rename itself is in the folder's data, which the rename does not flush.
    folder.flush();
}

void PlaceStore::forget(const QString& key) const
{
    const QByteArray name = nameOf(key);
    const std::optional<StateFolder> folder = StateFolder::open(folder_);
    if (!folder)
        return;
    const std::optional<struct stat> entry = folder->entryAt(name);
    if (!entry)
        return;
    folder->requireRecordFile(*entry, name);
    if (::unlinkat(folder->descriptor(), name.constData(), 0) != 0 && errno != ENOENT)
        throw StateFolder::systemFailure(folder->pathOf(name));
}

void PlaceStore::prune(int kept, const QString& spared) const
{
    const std::optional<StateFolder> folder = StateFolder::open(folder_);
    if (!folder)
        return;
    const QByteArray sparedName = spared.toLatin1();
    std::vector<Written> records = recordsIn(*folder);
    std::erase_if(records, [&](const Written& record) { return record.name == sparedName; });
    const size_t others = size_t(std::max(0, spared.isEmpty() ? kept : kept - 1));
    if (records.size() <= others)
        return;
    std::sort(records.begin(), records.end(), newerFirst);
    for (size_t i = others; i < records.size(); ++i) {
        if (::unlinkat(folder->descriptor(), records[i].name.constData(), 0) != 0 &&
            errno != ENOENT)
            throw StateFolder::systemFailure(folder->pathOf(records[i].name));
    }
}

} // namespace places
