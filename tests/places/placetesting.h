#pragma once

// What the places tests share: the texts opened as the reader opens them, and what a state
// folder holds.

#include "places/fingerprint.h"
#include "places/placekeeper.h"

#include "posix/filedescriptor.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

// The text open for reading as the reader opens it (without waiting on a pipe); none when it
// cannot be opened.
inline posix::FileDescriptor openText(const QByteArray& path)
{
    return posix::FileDescriptor(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

inline QString keyOf(const QString& path)
{
    return places::storageKeyOf(QFile::encodeName(path));
}

// A keeper for the text at path, open as the reader opens it.
inline places::PlaceKeeper readingOf(const QString& path, const places::Settings& settings)
{
    return places::PlaceKeeper(openText(QFile::encodeName(path)), QFile::encodeName(path),
                               settings);
}

// A state folder as the program makes it, its owner's alone; false when it cannot be made.
inline bool makeStateFolder(const QString& path)
{
    return QDir().mkpath(path) &&
           QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
}

inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

inline QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ends the test program (SIGALRM) if the scope is not left within the time: a call that waits
// forever, on a named pipe say, fails the test instead of holding up the run.
class Deadline {
public:
    explicit Deadline(unsigned seconds) { ::alarm(seconds); }
    ~Deadline() { ::alarm(0); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
};
