#pragma once

#include <QByteArray>
#include <QString>

#include "posix/filedescriptor.h"

namespace text {

// What a text file is read through, for textfile.cpp and mappedtext.cpp. Internal to this
// library.

// "Cannot read "<path>": <reason>", the text of every failure to read a file that is open.
QString cannotRead(const QByteArray& path, const QString& reason);

// Opens path for reading; throws text::Error with the system's reason.
posix::FileDescriptor openForReading(const QByteArray& path);

// A read lease (fcntl F_SETLEASE) held on a regular file while its text is read. Taking it
// fails with EAGAIN while another program has the file open for writing, and a program that
// opens the file for writing while it is held breaks it (fcntl(2), "Leases"): both mean the
// text may be half written. The EAGAIN was measured on Linux 6.18 with a second process
// holding the file open for appending; fcntl(2) lists it only as "prohibited by locks held by
// other processes".
class ReadLease {
public:
    ReadLease() = default;
    ~ReadLease() { release(); }
    ReadLease(ReadLease&& other) noexcept;
    ReadLease& operator=(ReadLease&& other) noexcept;

    // Takes the lease on the open file fd, SIGIO made harmless first (keepLeaseBreaksHarmless).
    // Throws when another program has the file open for writing; where the file system or the
    // file's owner allows no lease, holds none.
    void take(int fd, const QByteArray& path);
    bool held() const { return fd_ >= 0; }

    // Throws when a program has opened the file for writing since the lease was taken. While
    // such a writer waits, the kernel reports the lease as already given up (fcntl(2): once a
    // break has begun, F_GETLEASE returns the type the breaker needs, F_UNLCK for a writer).
    // The writer goes on once the lease goes, after whatever reads the text has stopped.
    void checkNoWriter(const QByteArray& path) const;

    void release();

private:
    int fd_ = -1; // the leased file, -1 while no lease is held
};

} // namespace text
