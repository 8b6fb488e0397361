#pragma once

#include <QByteArray>

namespace classlib {

// Reads the whole file at path as bytes, up to its first NUL byte (a NUL ends a text, so
// nothing after it is read). Regular files, pipes and devices alike.
//
// Throws classlib::Error, with the system's reason where there is one, when the file is
// missing, is a folder, cannot be opened or read, does not fit in memory, or another
// program has it open for writing (before or during the read).
QByteArray readTextFile(const QByteArray& path);

} // namespace classlib
