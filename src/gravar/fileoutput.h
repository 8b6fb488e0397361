#pragma once

#include "receivebuffer.h"

#include <QString>
#include <QtGlobal>

class QFileDevice;

namespace gravar {

// What an encoder writes, gathered into large writes to the file: encoders write a few
// kilobytes at a time, and the sound comes at hundreds of times its pace, so that one system
// call per piece would cost more than the encoding. Remembers the first failure with the
// system's reason (a full disk): the calls after it may have none.
class FileOutput {
public:
    explicit FileOutput(QFileDevice& device);

    // Each returns false after a failure, which failure() then says.
    bool write(const char* bytes, qint64 count);
    bool flush();
    bool seek(qint64 position);
    qint64 position() const;
    qint64 size();
    qint64 read(char* into, qint64 count);

    // Empty while nothing has failed.
    const QString& failure() const { return failure_; }

private:
    bool flushWholePages();
    bool writeThrough(const char* bytes, qint64 count);

    QFileDevice& device_;
    ReceiveBuffer pending_; // in memory the worker processes do not share
    QString failure_;
};

} // namespace gravar
