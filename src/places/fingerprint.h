#pragma once

#include "posix/filedescriptor.h"

#include <QByteArray>
#include <QString>

namespace places {

// What tells a text from another at the same path, at the same cost whatever its size: a
// SHA-256 of its size and of a few blocks sampled across it, never a read of the whole file.
// An edit that changes the size or any sampled block is seen; one that keeps both is not, and
// the remembered line may then be off by what the edit moved. Of the text open for reading:
// the file its lines were read from, whatever is at its path by now. Throws std::runtime_error
// when it cannot be read or is not a regular file (a pipe, a device, none at all).
QByteArray fingerprintOf(const posix::FileDescriptor& text);
// The same of the file at path as it is now, opened without waiting (a named pipe with no
// writer would wait for one).
QByteArray fingerprintOf(const QString& path);

// The name a text's place is stored under: a SHA-256 of its canonical path, byte for byte as
// the system names it (whatever its encoding), in hexadecimal, so that the folder does not show
// which texts were read.
// `reading` names how the text was cut into lines when not as a text file is (a book's
// conversion, which may cut it differently from one version to the next): the same path read
// another way is another place. Empty for a text file, whose key stays as it always was.
QString storageKeyOf(const QByteArray& path, const QByteArray& reading = {});

} // namespace places
