#pragma once

// The fuzz input as a file for the readers that open one by its path: written to a file of
// this process's own in the scratch folder, rewritten for every input.

#include <QByteArray>
#include <QFile>

#include <unistd.h>

inline QByteArray bookFilePath(const char* suffix)
{
    const QByteArray folder = qEnvironmentVariableIsSet("TMPDIR") ? qgetenv("TMPDIR") : "/tmp";
    return folder + "/lorvik-fuzz-" + QByteArray::number(getpid()) + suffix;
}

inline QByteArray writeBookFile(const char* suffix, QByteArrayView bytes)
{
    const QByteArray path = bookFilePath(suffix);
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), bytes.size()) != bytes.size())
        std::abort();
    return path;
}
