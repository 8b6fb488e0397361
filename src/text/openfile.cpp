#include "text/openfile.h"

#include "text/error.h"
#include "text/textfile.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace text {

namespace {

// The reader finds out about a lease break by asking for its lease, so the signal needs no
// handling of its own: this one only keeps it from being fatal.
void ignoreLeaseBreak(int) {}

} // namespace

void keepLeaseBreaksHarmless()
{
    static const bool installed = [] {
        struct sigaction current {};
        sigaction(SIGIO, nullptr, &current);
        // Another part of the program may already handle SIGIO; leave its handler be.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL) {
            struct sigaction quiet {};
            quiet.sa_handler = ignoreLeaseBreak;
            quiet.sa_flags = SA_RESTART;
            sigemptyset(&quiet.sa_mask);
            sigaction(SIGIO, &quiet, nullptr);
        }
        return true;
    }();
    Q_UNUSED(installed);
}

QString cannotRead(const QByteArray& path, const QString& reason)
{
    return QStringLiteral("Cannot read \"%1\": %2").arg(QFile::decodeName(path), reason);
}

posix::FileDescriptor openForReading(const QByteArray& path)
{
    posix::FileDescriptor file(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!file)
        throw Error(QStringLiteral("Cannot open \"%1\": %2")
                        .arg(QFile::decodeName(path), qt_error_string(errno)));
    return file;
}

ReadLease::ReadLease(ReadLease&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{
}

ReadLease& ReadLease::operator=(ReadLease&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void ReadLease::take(int fd, const QByteArray& path)
{
    keepLeaseBreaksHarmless();
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        fd_ = fd;
        return;
    }
    const int error = errno;
    if (error == EAGAIN)
        throw Error(cannotRead(path, QStringLiteral("another program has it open for writing")));
    // The file system or the file's owner allows no lease: read without the check.
    if (error != EINVAL && error != EACCES && error != ENOLCK && error != EPERM)
        throw Error(cannotRead(path, qt_error_string(error)));
}

void ReadLease::checkNoWriter(const QByteArray& path) const
{
    if (fd_ < 0 || fcntl(fd_, F_GETLEASE) == F_RDLCK)
        return;
    throw Error(
        cannotRead(path, QStringLiteral("another program opened it for writing during the read")));
}

void ReadLease::release()
{
    if (fd_ >= 0)
        fcntl(fd_, F_SETLEASE, F_UNLCK);
    fd_ = -1;
}

} // namespace text
