/*
 * Runs the program under test as a child process, reads back the sound files it writes, and works
 * out with the espeak engine, inside the test itself, how long the same lines should sound, so a
 * suite can compare the two. Around that, small helpers list folders, read files and run shell
 * commands. A program or shell command that does not end stops the tests through qFatal, while an
 * unreadable sound file, folder or file gives an empty result for the caller to check.
 */
#include "gravarfixture.h"

#include "engines/espeak/espeaksynthesizer.h"
#include "engines/espeak/ratemapping.h"
#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sndfile.h>

#include <algorithm>
#include <dirent.h>
#include <numeric>

namespace gravartest {

QString gravarPath()
{
    return qEnvironmentVariable("LORVIK_GRAVAR_PROGRAM", QStringLiteral(LORVIK_GRAVAR));
}

Finished gravar(const QStringList& arguments, const QStringList& environment,
                const QStringList& launcher, std::chrono::seconds timeout)
{
    ProgramRun run(arguments, {.environment = environment + QStringList{"LD_PRELOAD"},
                               .launcher = launcher,
                               .program = gravarPath()});
    if (!run.waitForEnd(timeout))
        qFatal("lorvik-gravar did not end");
    return {run.process().exitCode(), run.errorLines()};
}

std::optional<Audio> readAudio(const QByteArray& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    // A tag the file lacks comes back as null and becomes an empty string. The text belongs to the
    // open file, so it is copied before sf_close.
    const auto text = [file](int which) {
        const char* value = sf_get_string(file, which);
        return value ? QString::fromUtf8(value) : QString();
    };
    // The mask drops the sample encoding: a 16-bit WAV, 0x010002, gives SF_FORMAT_WAV, 0x010000.
    Audio audio{info.frames, info.samplerate, text(SF_STR_TITLE), text(SF_STR_TRACKNUMBER),
                info.format & SF_FORMAT_TYPEMASK};
    sf_close(file);
    return audio;
}

std::optional<Audio> readAudio(const QString& path)
{
    return readAudio(QFile::encodeName(path));
}

std::vector<qint64> samplesPerLine(const QStringList& lines, qint32 level)
{
    engines::espeak::EspeakSynthesizer::startLibrary();
    engines::espeak::EspeakSynthesizer synthesizer({QStringLiteral("pt-br")});
    std::vector<qint64> counts;
    for (const QString& line : lines) {
        qint64 count = 0;
        // An empty line skips the engine but still gets its zero, so counts[i] belongs to
        // lines[i].
        if (!line.isEmpty())
            synthesizer.synthesize(line, engines::espeak::wordsPerMinuteForLevel(level),
                                   [&count](std::span<const qint16> samples) {
                                       count += qint64(samples.size());
                                       return true;
                                   });
        counts.push_back(count);
    }
    return counts;
}

double secondsOf(const QStringList& lines, qint32 level)
{
    const std::vector<qint64> counts = samplesPerLine(lines, level);
    // startLibrary() gives the samples per second: at 22050, 44100 samples are 2 seconds. The
    // qint64 start value keeps the sum in 64 bits.
    return double(std::accumulate(counts.begin(), counts.end(), qint64(0))) /
           engines::espeak::EspeakSynthesizer::startLibrary();
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QList<QByteArray> namesIn(const QByteArray& folder)
{
    QList<QByteArray> names;
    DIR* listing = ::opendir(folder.constData());
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        // Copied at once, since the next readdir may overwrite the entry.
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(listing);
    // readdir promises no order, so the names are sorted by their bytes.
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void runIn(const QString& folder, const QString& command)
{
    QProcess shell;
    shell.setWorkingDirectory(folder);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    // waitForFinished is also false when the shell cannot start or runs past the default 30
    // seconds.
    if (!shell.waitForFinished() || shell.exitCode() != 0)
        qFatal("cannot run %s: %s", qPrintable(command), shell.readAllStandardError().data());
}

QByteArray manyLines(int count)
{
    QByteArray text;
    for (int line = 0; line < count; ++line)
        text += "Linha " + QByteArray::number(line) + ": o vento leva a chuva ao mar.\n";
    return text;
}

const QStringList ShortLines{QStringLiteral("Primeira linha do conto."), QString(),
                             QStringLiteral("Segunda linha, com acentuação."),
                             QStringLiteral("Fim.")};
// The _qba suffix takes the length from the literal, so the bytes after the NUL are kept; a plain
// char pointer would end there.
const QByteArray ShortText =
    "Primeira linha do conto.\n\nSegunda linha, com acentua\xc3\xa7\xc3\xa3o.\r\nFim.\r"
    "\0nunca lido"_qba;

} // namespace gravartest
