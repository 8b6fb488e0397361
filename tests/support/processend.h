#pragma once

#include <QProcess>

#include <chrono>

namespace testsupport {

// Asks a helper process to end and waits for it; one that does not end within `grace` is
// killed, so that no test leaves a server behind.
inline void endProcess(QProcess& process, std::chrono::milliseconds grace = std::chrono::seconds(5))
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(int(grace.count()))) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace testsupport
