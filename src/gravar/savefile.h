#pragma once

#include "posix/filedescriptor.h"

#include <QByteArray>
#include <QFile>

namespace gravar {

// A file written under a temporary name in the folder of the one it replaces, which takes
// that file's name only once it is complete: under the name asked for there is always a whole
// file, the old one or the new. The names are bytes from end to end.
class SaveFile {
public:
    // Creates the temporary file beside `target` (what filenames::writableTarget gives), with
    // the permissions of the file it replaces, or those a new file gets. Throws
    // text::Error "Não foi possível gravar" naming `name`, the output as the user gave it,
    // with the system's reason.
    SaveFile(const QByteArray& name, const QByteArray& target);
    // Removes the temporary file unless it was committed.
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    // Unbuffered: a buffered write that the disk takes only part of is failed without the
    // system's reason (Qt 6.4's QFileDevice::flush), and a full disk must be said as such.
    QFile& device() { return device_; }

    // Where the file is until it is committed, for a library that opens it by name.
    const QByteArray& temporaryPath() const { return temporary_; }

    // Puts the file on the disk and gives it its name. Throws text::Error with the reason.
    void commit();

private:
    [[noreturn]] void abandon(const QString& reason);

    const QByteArray name_;
    const QByteArray target_;
    QByteArray temporary_; // empty once it has its name
    posix::FileDescriptor file_;
    QFile device_;
};

} // namespace gravar
