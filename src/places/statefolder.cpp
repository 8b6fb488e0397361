/*
 * Opens or makes one private folder, then examines the entries in it through the descriptor it
 * got. open checks that the path is a real folder, then its owner, then its mode, and yields an
 * object only when all three pass or the mode could be narrowed. make tries open, creates the
 * folder if there is none, and opens again. What entryAt finds is judged by isRecordFile and
 * requireRecordFile against the owner noted at opening. Failures leave as std::runtime_error whose
 * text is a path, a colon and a reason.
 */
#include "statefolder.h"

#include "logging/categories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace places {

namespace {

Q_LOGGING_CATEGORY(lcPlaces, logging::places)

std::runtime_error failureOf(const QString& what, const QString& reason)
{
    return std::runtime_error((what + QStringLiteral(": ") + reason).toStdString());
}

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// O_NOFOLLOW: a link at the folder's name fails with ELOOP, and is never followed to a folder
// somewhere else, perhaps another user's.
posix::FileDescriptor openFolder(const QString& path)
{
    return posix::FileDescriptor(::open(QFile::encodeName(path).constData(),
                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

} // namespace

StateFolder::StateFolder(posix::FileDescriptor folder, QString path, uid_t owner)
    : folder_(std::move(folder))
    , path_(std::move(path))
    , owner_(owner)
{
}

std::optional<StateFolder> StateFolder::open(const QString& path)
{
    posix::FileDescriptor folder = openFolder(path);
    if (!folder) {
        // lstat below may overwrite errno, so the reason openFolder failed is kept here and put
        // back before systemReason reads it.
        const int error = errno;
        // Looked at only to say why: nothing is reached through this.
        struct stat entry {};
        if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
            return std::nullopt; // none, or a file where a folder above it should be
        if (S_ISLNK(entry.st_mode))
            throw failureOf(path, QStringLiteral("a symbolic link, not a folder; not used"));
        errno = error;
        throw failureOf(path, systemReason());
    }
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0)
        throw failureOf(path, systemReason());
    // Another user's folder may hold anything they like, and may be read by them: nothing of
    // the user's reading goes there.
    if (status.st_uid != ::geteuid())
        throw failureOf(path, QStringLiteral("owned by another user; nothing is remembered there"));
    // The folder tells what the user read, when, and how far: theirs alone.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        // Keeps only the owner's bits: 0755 becomes 0700, and 0550 becomes 0500. Going through the
        // descriptor changes the very folder that fstat examined, even if the path names another
        // by now.
        if (::fchmod(folder.get(), status.st_mode & S_IRWXU) != 0)
            throw failureOf(path, QStringLiteral("open to other users, and cannot be closed: ") +
                                      systemReason());
        // status was filled before fchmod, so this prints the old mode, in octal.
        qCWarning(lcPlaces).noquote() << path + QStringLiteral(" was open to other users (mode ") +
                                             QString::number(status.st_mode & 07777, 8) +
                                             QStringLiteral("); it is now its owner's alone");
    }
    return StateFolder(std::move(folder), path, status.st_uid);
}

StateFolder StateFolder::make(const QString& path)
{
    if (std::optional<StateFolder> folder = open(path))
        return std::move(*folder);
    const QString parent = QFileInfo(path).path();
    if (!QDir().mkpath(parent))
        throw failureOf(parent, QStringLiteral("cannot be made"));
    // EEXIST means something appeared at the name since the first open; it is no failure yet,
    // because the second open puts it through the same checks.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        throw failureOf(path, systemReason());
    if (std::optional<StateFolder> folder = open(path))
        return std::move(*folder);
    throw failureOf(path, QStringLiteral("gone as soon as it was made"));
}

std::optional<struct stat> StateFolder::entryAt(const QByteArray& name) const
{
    struct stat entry {};
    if (::fstatat(folder_.get(), name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0)
        return entry;
    // Only ENOENT counts as absence. Other errors throw, so that an entry that could not be
    // examined is not taken for a missing one.
    if (errno == ENOENT)
        return std::nullopt;
    throw systemFailure(pathOf(name));
}

bool StateFolder::isRecordFile(const struct stat& entry) const
{
    return S_ISREG(entry.st_mode) && entry.st_uid == owner_;
}

void StateFolder::requireRecordFile(const struct stat& entry, const QByteArray& name) const
{
    const auto refuse = [&](const char* what) {
        return failure(pathOf(name),
                       QLatin1String(what) + QStringLiteral(", not a record; left alone"));
    };
    if (S_ISLNK(entry.st_mode))
        throw refuse("a symbolic link");
    if (S_ISDIR(entry.st_mode))
        throw refuse("a folder");
    if (S_ISFIFO(entry.st_mode))
        throw refuse("a named pipe");
    // Links, folders and pipes have been refused by now, so this catches sockets and character or
    // block devices.
    if (!S_ISREG(entry.st_mode))
        throw refuse("a device or a socket");
    if (entry.st_uid != owner_)
        throw refuse("another user's file");
}

void StateFolder::flush() const
{
    // Flushing a file does not make its name durable: a rename or removal reaches the disk for
    // certain only once the folder is flushed too.
    if (::fsync(folder_.get()) != 0)
        throw systemFailure(path_);
}

std::runtime_error StateFolder::failure(const QString& what, const QString& reason)
{
    return failureOf(what, reason);
}

std::runtime_error StateFolder::systemFailure(const QString& what)
{
    return failureOf(what, systemReason());
}

} // namespace places
