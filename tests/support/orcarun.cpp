/*
 * Starts Orca in a temporary home with a silent speech server, and learns what it says and which
 * keys it gets by reading its debug log. start() writes the hook, builds the environment and waits
 * for the first utterance. The query methods keep no position of their own: each call reads the
 * whole log again, so a caller passes an earlier count of utterances to skip old speech.
 */
#include "orcarun.h"

#include "processend.h"
#include "screenreaderdesktop.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// Orca's hook for user code: a speech server that says nothing. Orca has logged each
// utterance before it reaches the server; a "say all" is logged here the way Orca logs it
// when it has no server at all.
const char* const SilentSpeech = R"(import sys
import types
from orca import debug, settings, speechserver

# Each line reaches the log at once, to be read while Orca runs.
if debug.debugFile:
    debug.debugFile.reconfigure(line_buffering=True)

class SilentSpeechServer(speechserver.SpeechServer):
    @staticmethod
    def getFactoryName():
        return "silent"

    @staticmethod
    def getSpeechServers():
        return [SilentSpeechServer.instance]

    @staticmethod
    def getSpeechServer(info=None):
        return SilentSpeechServer.instance

    @staticmethod
    def shutdownActiveServers():
        pass

    def getInfo(self):
        return ["silent", "silent"]

    def getVoiceFamilies(self):
        return []

    def sayAll(self, utteranceIterator, progressCallback):
        for context, acss in utteranceIterator:
            debug.println(debug.LEVEL_INFO, "SPEECH OUTPUT: '%s'" % context.utterance, True)

SilentSpeechServer.instance = SilentSpeechServer()
module = types.ModuleType("lorviksilentspeech")
module.SpeechServer = SilentSpeechServer
sys.modules["lorviksilentspeech"] = module
settings.speechServerFactory = "lorviksilentspeech"
settings.speechServerInfo = None
)";

const QString StartedUtterance = QStringLiteral("Screen reader on");

} // namespace

// The desktop is held by reference and asked for its environment in start(), so it must still
// exist then.
OrcaRun::OrcaRun(const ScreenReaderDesktop& desktop)
    : desktop_(desktop)
{
}

OrcaRun::~OrcaRun()
{
    // Orca is ended here, before the members are destroyed, because home_ then removes the folder
    // that Orca writes to.
    testsupport::endProcess(orca_);
}

bool OrcaRun::start()
{
    const QDir home(home_.path());
    for (const char* folder : {"prefs", "config", "data", "cache", "runtime"})
        home.mkpath(folder);
    QFile hook(home.filePath("prefs/orca-customizations.py"));
    if (!hook.open(QIODevice::WriteOnly) || hook.write(SilentSpeech) < 0)
        return false;
    // Closing writes out buffered text, so the hook is complete on disk before Orca reads it.
    hook.close();

    QProcessEnvironment environment = desktop_.clientEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    environment.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    environment.insert("GSETTINGS_BACKEND", "memory");
    orca_.setProcessEnvironment(environment);
    orca_.setStandardOutputFile(QProcess::nullDevice());
    orca_.setStandardErrorFile(home.filePath("stderr"));
    orca_.start("/usr/bin/python3", {"/usr/bin/orca", "--user-prefs", home.filePath("prefs"),
                                     "--debug-file", home.filePath("debug.out")});
    if (orca_.waitForStarted() && waitForSpeech(StartedUtterance, 0, 30000))
        return true;
    QFile errors(home.filePath("stderr"));
    errors.open(QIODevice::ReadOnly);
    qWarning().noquote() << "Orca did not start:" << errors.readAll() << log().right(2000);
    return false;
}

QString OrcaRun::log() const
{
    QFile file(QDir(home_.path()).filePath("debug.out"));
    // Before Orca has created the log this is an empty string, so that a wait goes on instead of
    // failing.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList OrcaRun::spoken() const
{
    // The match is greedy and ends at the line's last quote, so apostrophes survive: 'Don't save'
    // gives Don't save.
    static const QRegularExpression utterance(QStringLiteral("SPEECH OUTPUT: '(.*)'"));
    QStringList said;
    for (const QString& line : log().split(u'\n')) {
        const QRegularExpressionMatch match = utterance.match(line);
        if (match.hasMatch())
            said << match.captured(1);
    }
    return said;
}

bool OrcaRun::waitForSpeech(const QString& text, qsizetype from, int milliseconds) const
{
    return QTest::qWaitFor(
        [&] {
            // With from at 3, the first three utterances are skipped; a from past the end leaves
            // an empty list and the wait goes on.
            const QStringList said = spoken().mid(from);
            return std::any_of(said.cbegin(), said.cend(),
                               [&](const QString& line) { return line.contains(text); });
        },
        milliseconds);
}

qsizetype OrcaRun::keyEventsSeen(const QString& keyName) const
{
    // The parentheses make the name match in full: F1 does not count F12, nor Down Page_Down.
    return log().count("keyval_name=(" + keyName + ")");
}
