#pragma once

#include <QByteArray>
#include <QString>

namespace places {

// What tells a text from another at the same path, at the same cost whatever its size: a
// SHA-256 of its size and of a few blocks sampled across it, never a read of the whole file.
// An edit that changes the size or any sampled block is seen; one that keeps both is not, and
// the remembered line may then be off by what the edit moved. Throws std::runtime_error when
// the file cannot be read.
QByteArray fingerprintOf(const QString& path);

// The name a text's place is stored under: a SHA-256 of its canonical path, in hexadecimal,
// so that the folder does not show which texts were read.
QString storageKeyOf(const QString& path);

} // namespace places
