#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A speech-dispatcher of the test's own: its own configuration (the espeak-ng module, Brazilian
// Portuguese, sound to a PulseAudio server the test names), its own socket, and autospawn
// refused, so that nobody's own service is ever started or spoken to. A test can kill it and
// start it again under the same address, as when the desktop's service crashes and comes back.
class SpeechService {
public:
    // Plays on that PulseAudio server (a PULSE_SERVER value); the tests' one when empty.
    explicit SpeechService(const QString& soundServer = {});
    ~SpeechService();
    SpeechService(const SpeechService&) = delete;
    SpeechService& operator=(const SpeechService&) = delete;

    // As SPEECHD_ADDRESS writes it.
    QString address() const;
    // What a program needs to speak to this service alone ("NAME=value"): its address, and
    // a configuration home in which autospawn is disabled, so that libspeechd never starts
    // another service when this one is gone.
    QStringList clientEnvironment() const;

    // Starts the service and returns once it takes clients; false when it did not.
    bool start();
    // Ends it at once, as a crash would: its clients lose their connection mid-sentence.
    void kill();
    // Ends it the ordinary way.
    void stop();

private:
    bool writeConfiguration() const;
    bool takesClients() const;

    QTemporaryDir directory_;
    QString soundServer_;
    QProcess service_;
};
