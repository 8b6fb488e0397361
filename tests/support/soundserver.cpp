#include "soundserver.h"

#include <QTest>

SoundServer::SoundServer() = default;

SoundServer::~SoundServer()
{
    stop();
}

QString SoundServer::address() const
{
    return QStringLiteral("unix:") + directory_.filePath("native");
}

bool SoundServer::start()
{
    const QString path = directory_.path();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PULSE_RUNTIME_PATH", path);
    environment.insert("PULSE_STATE_PATH", path);
    server_.setProcessEnvironment(environment);
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.setStandardOutputFile(QProcess::nullDevice());
    // Running as root (as on CI machines) PulseAudio warns that it is meant for users; it works.
    server_.start("pulseaudio",
                  {"--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
                   "--log-level=error",
                   "--load=module-native-protocol-unix socket=" + directory_.filePath("native") +
                       " auth-anonymous=1",
                   "--load=module-null-sink sink_name=test_null"});
    if (!server_.waitForStarted())
        return false;
    return QTest::qWaitFor([this] { return playingStreams() >= 0; }, 10000);
}

void SoundServer::stop()
{
    if (server_.state() == QProcess::NotRunning)
        return;
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
        server_.kill();
        server_.waitForFinished();
    }
}

int SoundServer::playingStreams() const
{
    QProcess pactl;
    pactl.start("pactl", {"-s", address(), "list", "short", "sink-inputs"});
    if (!pactl.waitForFinished(5000) || pactl.exitStatus() != QProcess::NormalExit ||
        pactl.exitCode() != 0)
        return -1;
    return int(pactl.readAllStandardOutput().count('\n'));
}
