#include "documents/filebytes.h"

#include "documents/block.h"

#include <QFile>

namespace documents {

QByteArray readFileBytes(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        throw DocumentError("the file cannot be opened: " + file.errorString().toStdString());
    // One byte more than allowed tells a file that is too large from one that just fits,
    // whatever its size claims (a device or a file that grows).
    QByteArray bytes = file.read(MostFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw DocumentError("the file cannot be read: " + file.errorString().toStdString());
    if (bytes.size() > MostFileBytes)
        throw DocumentError("the file holds more than a book can");
    return bytes;
}

} // namespace documents
