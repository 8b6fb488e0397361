#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A PulseAudio server of the test's own, with a null sink as its only (default) sink, on a
// private socket: a test can stop it and start it again under the same address, as when a
// desktop's sound server goes away and comes back.
class SoundServer {
public:
    SoundServer();
    ~SoundServer();

    // The value for PULSE_SERVER.
    QString address() const;

    // Starts the server and returns once it takes clients; false when it did not.
    bool start();
    // Ends the server; its clients lose their connection.
    void stop();

    // How many streams are playing on it now (-1 when it cannot be asked).
    int playingStreams() const;

private:
    QTemporaryDir directory_;
    QProcess server_;
};
