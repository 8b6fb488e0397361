#include "soundserver.h"

#include <QFile>
#include <QProcess>

namespace {

// Runs tools/test-sound-server with the action and the server's folder; returns what it
// printed, or an empty text (after telling why on standard error) when it failed.
QString runScript(const QString& action, const QString& folder)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(LORVIK_SOUND_SERVER_SCRIPT), {action, folder});
    if (!script.waitForFinished(30000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0) {
        qWarning("%s %s %s failed: %s", LORVIK_SOUND_SERVER_SCRIPT, qPrintable(action),
                 qPrintable(folder), qPrintable(script.errorString()));
        return {};
    }
    return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
}

} // namespace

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
    const QString server = runScript(QStringLiteral("start"), directory_.path());
    started_ = true; // whatever the script got to, stop() ends it
    if (server == address())
        return true;
    QFile log(directory_.filePath("log"));
    if (log.open(QIODevice::ReadOnly))
        qWarning("the sound server did not start; its log:\n%s", log.readAll().constData());
    return false;
}

void SoundServer::stop()
{
    if (started_)
        runScript(QStringLiteral("stop"), directory_.path());
    started_ = false;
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
