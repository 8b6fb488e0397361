#pragma once

// The fuzz input as a file for the readers that open one by its path: written to a file of
// this process's own in the scratch folder, rewritten for every input.

#include "check.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>

#include <unistd.h>

namespace fuzzing {

inline QByteArray scratchPath(const char* suffix)
{
    const QByteArray folder = qEnvironmentVariableIsSet("TMPDIR") ? qgetenv("TMPDIR") : "/tmp";
    return folder + "/lorvik-fuzz-" + QByteArray::number(getpid()) + suffix;
}

inline QByteArray writeScratchFile(const char* suffix, QByteArrayView bytes)
{
    const QByteArray path = scratchPath(suffix);
    QFile file(QFile::decodeName(path));
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write %s",
               path.constData());
    FUZZ_CHECK(file.write(bytes.data(), bytes.size()) == bytes.size(), "short write to %s",
               path.constData());
    return path;
}

} // namespace fuzzing
