#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace classlib {

// Reads the whole file at path as bytes, up to its first NUL byte (a NUL ends a text, so
// nothing after it is read). Regular files, pipes and devices alike.
//
// Throws classlib::Error, with the system's reason where there is one, when the file is
// missing, is a folder, cannot be opened or read, does not fit in memory, or another
// program has it open for writing (before or during the read).
QByteArray readTextFile(const QByteArray& path);

// Called on the reading thread as a text comes in, with the bytes read so far, so that they
// can be worked on before the rest is in. They stay where they are until a call with an empty
// view, which says that they are about to move: that call must not return while anything
// still reads them. Whatever it throws ends the read.
using TextArrival = std::function<void(QByteArrayView readSoFar)>;

// readTextFile, telling onArrival as the text comes in.
QByteArray readTextFile(const QByteArray& path, const TextArrival& onArrival);

} // namespace classlib
