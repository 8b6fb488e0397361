#pragma once

#include <QString>
#include <QTemporaryDir>

// A PulseAudio server of the caller's own, with a null sink as its only (default) sink, on a
// private socket: tools/test-sound-server runs it in a temporary folder. It can be stopped
// and started again under the same address, as when a desktop's sound server goes away and
// comes back.
class SoundServer {
public:
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // The value for PULSE_SERVER.
    QString address() const;

    // Starts the server and returns once it takes clients; false (with the reason on standard
    // error) when it did not.
    bool start();
    // Ends the server and returns once it has gone; its clients lose their connection.
    void stop();

    // How many streams are playing on it now (-1 when it cannot be asked).
    int playingStreams() const;

private:
    QTemporaryDir directory_;
    bool started_ = false;
};
