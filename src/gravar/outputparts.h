#pragma once

#include "audioformat.h"
#include "audiowriter.h"
#include "filenames.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <span>

namespace gravar {

class SaveFile;

// How the audio is laid out in files.
struct OutputLayout {
    QByteArray path; // the output name given; each part is named after it
    AudioFormat format = AudioFormat::Wav;
    int sampleRate = 0;
    QString title;
    std::optional<qint64> partSamples; // split into parts this long, cut at line ends
    // The text's file, never written over, and its name as given.
    filenames::FileIdentity text;
    QByteArray textPath;
};

// "saida.ogg" split: its part number `part` (from 1), "saida-001.ogg".
QByteArray partPath(const QByteArray& path, int part);

// Refuses, before any work, every name the output `path` may write that writing could not
// replace (see filenames::writableTarget): its own, or in parts each part's already there.
// Throws text::Error with the reason.
void checkOutputNames(const QByteArray& path, bool inParts, const filenames::FileIdentity& text,
                      const QByteArray& textPath);

// The audio files being written, one after the other. Each is written under a temporary name
// beside its own and takes its name only once it is complete, so that a file under the name
// asked for is always whole; parts completed stay when a later one fails or is stopped.
class OutputParts {
public:
    // Opens the first file at once, so that an output folder that is missing or cannot be
    // written is known before any work. Throws text::Error with the reason.
    explicit OutputParts(const OutputLayout& layout);
    // A file not yet complete is removed.
    ~OutputParts();
    OutputParts(const OutputParts&) = delete;
    OutputParts& operator=(const OutputParts&) = delete;

    // The sound of a line, in pieces, then the end of that line: a part ends at the first
    // line end once it is long enough, and the next part begins with the next sound. Each
    // throws text::Error when a file cannot be written.
    void write(std::span<const qint16> samples);
    void endLine();
    // Completes the last file. Throws text::Error when it cannot be written.
    void finish();

    qint64 samplesWritten() const { return samplesWritten_; }
    int partsCompleted() const { return partsCompleted_; }

private:
    struct Part {
        std::unique_ptr<SaveFile> file;
        std::unique_ptr<AudioWriter> writer; // ends before the file it writes to
        qint64 samples = 0;
    };

    void open();
    void complete();
    QByteArray currentPath() const;
    [[noreturn]] void failWriting(const QString& reason) const;

    const OutputLayout layout_;
    std::unique_ptr<Part> part_; // none between a part's end and the next sound
    int partsCompleted_ = 0;
    qint64 samplesWritten_ = 0;
};

} // namespace gravar
