#pragma once

#include "posix/filedescriptor.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <sys/stat.h>

namespace places {

// The folder the places are kept in, open, and what is at a name in it. Everything in the
// folder is reached through the one descriptor, never by a path again, so that nothing is
// resolved twice: a link put in place of the folder or of a record between a check and its
// use is never followed.
class StateFolder {
public:
    // The folder at path, open; nothing when it does not exist. Throws std::runtime_error when
    // it is a symbolic link, not a folder, or another user's: then nothing is read or written
    // there. A folder of the user's that others may read or write is made the user's alone,
    // with a line in the log.
    static std::optional<StateFolder> open(const QString& path);
    // The same, making the folder (readable by its owner alone) and its parents when missing.
    static StateFolder make(const QString& path);

    int descriptor() const { return folder_.get(); }
    const QString& path() const { return path_; }
    QString pathOf(const QByteArray& name) const
    {
        return path_ + u'/' + QString::fromLatin1(name);
    }

    // What is at the name, the entry itself (a link is not followed); nothing when nothing is.
    std::optional<struct stat> entryAt(const QByteArray& name) const;
    // Whether the entry is a regular file of the folder's owner, the only kind a record is.
    bool isRecordFile(const struct stat& entry) const;
    // Throws unless the entry is a regular file of the folder's owner: a link, a named pipe, a
    // device, a folder or another user's file there holds no record, and is left alone.
    void requireRecordFile(const struct stat& entry, const QByteArray& name) const;

    // The data of the folder itself (the names in it) flushed to the disk.
    void flush() const;

    static std::runtime_error failure(const QString& what, const QString& reason);
    static std::runtime_error systemFailure(const QString& what); // with errno's reason

private:
    StateFolder(posix::FileDescriptor folder, QString path, uid_t owner);

    posix::FileDescriptor folder_;
    QString path_;
    uid_t owner_;
};

} // namespace places
