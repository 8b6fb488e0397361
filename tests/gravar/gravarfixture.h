#pragma once

// What the lorvik-gravar suites share: the program run as a user runs it, its files read back
// with libsndfile, the sound lorvik's own engine makes of the same lines, the folder's names
// as the system gives them, and the short text most cases write.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace gravartest {

// The built program, or the copy LORVIK_GRAVAR_PROGRAM names (the installed one, say).
QString gravarPath();

struct Finished {
    int exitCode = -1;
    QStringList errorLines;
};

// Runs the program to its end; no probe: it has no window for one to watch.
Finished gravar(const QStringList& arguments, const QStringList& environment = {},
                const QStringList& launcher = {},
                std::chrono::seconds timeout = std::chrono::seconds(120));

struct Audio {
    qint64 frames = 0;
    int sampleRate = 0;
    QString title;
    QString track;
    int container = 0; // libsndfile's major format: SF_FORMAT_WAV, SF_FORMAT_RF64...
    double seconds() const { return double(frames) / sampleRate; }
};

// The name as bytes: a name that is no UTF-8 is read as given.
std::optional<Audio> readAudio(const QByteArray& path);
std::optional<Audio> readAudio(const QString& path);

// The samples lorvik's engine makes for each line at the level, one after the other; an empty
// line makes none.
std::vector<qint64> samplesPerLine(const QStringList& lines, qint32 level);
double secondsOf(const QStringList& lines, qint32 level);

QStringList filesIn(const QString& folder);
// Every name in a folder as the system gives it, of any kind (links, pipes, folders, temporary
// files), in order.
QList<QByteArray> namesIn(const QByteArray& folder);
QByteArray contentOf(const QString& path);
// Runs a shell's command in the folder: the real tools make the links, pipes and folders.
void runIn(const QString& folder, const QString& command);

// A text of `count` lines of about 37 bytes.
QByteArray manyLines(int count);

extern const QStringList ShortLines;
// The same lines as a file: an empty line, CR LF and CR line ends, and text after a NUL that
// is never read.
extern const QByteArray ShortText;

} // namespace gravartest
