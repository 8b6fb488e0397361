/*
 * Gives the benchmarks the program to run, the espeak-ng arguments for its baseline, and the sound
 * length that turns run times into pace.
 */
#include "gravarrun.h"

#include <QFile>

#include <sndfile.h>

#include <stdexcept>

namespace bench {

QString gravarPath()
{
    return qEnvironmentVariable("LORVIK_GRAVAR_PROGRAM", QStringLiteral(LORVIK_GRAVAR));
}

double audioSeconds(const QString& path)
{
    // Zeroed because sf_open requires a format of 0 when reading non-raw files.
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + sf_strerror(nullptr));
    sf_close(file);
    // A frame spans all channels, so stereo doesn't count twice; the cast keeps fractions: 33075
    // frames at 22050 Hz give 1.5.
    return double(info.frames) / info.samplerate;
}

QStringList espeakArguments(const QString& text, const QString& output)
{
    return {"-v", gravarVoice, "-s", QString::number(gravarWordsPerMinute),
            "-f", text,        "-w", output};
}

} // namespace bench
