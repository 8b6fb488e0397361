#include "speechservice.h"

#include "posix/filedescriptor.h"
#include "processend.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// speech-dispatcher reads its configuration from <home>/speech-dispatcher, and so does the
// service that libspeechd's autospawn would start for a client with this home.
const QString configurationFolder = QStringLiteral("config/speech-dispatcher");

const QByteArray configuration = R"(# A speech service of the tests' own.
LogLevel 3
AudioOutputMethod "pulse"
AudioPulseMinLength 10
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
DefaultLanguage "pt-BR"
DisableAutoSpawn
)";

} // namespace

SpeechService::SpeechService(const QString& soundServer)
    : soundServer_(soundServer.isEmpty() ? qEnvironmentVariable("PULSE_SERVER") : soundServer)
{
}

SpeechService::~SpeechService()
{
    stop();
}

QString SpeechService::address() const
{
    return QStringLiteral("unix_socket:") + directory_.filePath("speechd.sock");
}

QStringList SpeechService::clientEnvironment() const
{
    return {"SPEECHD_ADDRESS=" + address(), "XDG_CONFIG_HOME=" + directory_.filePath("config")};
}

bool SpeechService::writeConfiguration() const
{
    const QDir folder(directory_.filePath(configurationFolder));
    if (!folder.mkpath("modules"))
        return false;
    QFile settings(folder.filePath("speechd.conf"));
    // The module's own settings as Debian ships them (its rates among them).
    const QString module = folder.filePath("modules/espeak-ng.conf");
    return settings.open(QIODevice::WriteOnly) && settings.write(configuration) > 0 &&
           (QFile::exists(module) ||
            QFile::copy("/etc/speech-dispatcher/modules/espeak-ng.conf", module));
}

bool SpeechService::start()
{
    if (!directory_.isValid() || !writeConfiguration())
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!soundServer_.isEmpty())
        environment.insert("PULSE_SERVER", soundServer_);
    service_.setProcessEnvironment(environment);
    // What it says goes to a file beside its own logs, to look at when a test fails.
    service_.setStandardOutputFile(directory_.filePath("output.log"));
    service_.setProcessChannelMode(QProcess::MergedChannels);
    service_.start("speech-dispatcher",
                   {"--run-single", "--timeout", "0", "--communication-method", "unix_socket",
                    "--socket-path", address().section(u':', 1), "--config-dir",
                    directory_.filePath(configurationFolder), "--pid-file",
                    directory_.filePath("speechd.pid"), "--log-dir", directory_.path()});
    if (!service_.waitForStarted())
        return false;
    // It listens once its modules have started, which takes a second or more.
    return QTest::qWaitFor(
        [this] { return service_.state() == QProcess::Running && takesClients(); }, 30000);
}

// Whether a client can connect now (a killed service leaves its socket file behind).
bool SpeechService::takesClients() const
{
    const QByteArray path = QFile::encodeName(address().section(u':', 1));
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof socketAddress.sun_path)
        qFatal("socket path too long: %s", path.constData());
    std::copy(path.begin(), path.end(), socketAddress.sun_path);
    const posix::FileDescriptor client(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return client && ::connect(client.get(), reinterpret_cast<const sockaddr*>(&socketAddress),
                               sizeof socketAddress) == 0;
}

void SpeechService::kill()
{
    if (service_.state() == QProcess::NotRunning)
        return;
    service_.kill();
    service_.waitForFinished();
}

void SpeechService::stop()
{
    testsupport::endProcess(service_);
}
