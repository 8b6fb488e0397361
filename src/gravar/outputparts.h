#pragma once

#include "audioformat.h"
#include "audiowriter.h"
#include "filenames.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace gravar {

class ContainerWriter;
class SaveFile;

// How the audio is laid out in files.
struct OutputLayout {
    QByteArray path; // the output name given; each part is named after it
    AudioFormat format = AudioFormat::Wav;
    int sampleRate = 0;
    int mp3KilobitsPerSecond = 0;
    QString title;                     // the book's title, or the text's file name
    std::optional<qint64> partSamples; // split into parts this long, cut at line ends
    // Split by chapters: each part's heading, in order; empty when not split so.
    QList<QString> chapterParts;
    // The text's file, never written over, and its name as given.
    filenames::FileIdentity text;
    QByteArray textPath;

    bool inParts() const { return partSamples.has_value() || !chapterParts.isEmpty(); }
};

// "saida.ogg" split: its part number `part` (from 1), "saida-001.ogg"; with a heading,
// "saida-003-O-mar.ogg" (see filenames::safeName).
QByteArray partPath(const QByteArray& path, int part, const QString& heading = {});

// Refuses, before any work, every name the output may write that writing could not replace
// (see filenames::writableTarget): its own; in parts of minutes each part's already there; in
// chapters each chapter's. Throws text::Error with the reason.
void checkOutputNames(const OutputLayout& layout, bool inPartsOfMinutes);

// The audio files being written, one after the other, from the stretches the workers encoded
// (see ContainerWriter). Each is written under a temporary name beside its own, and takes its
// tags (see writeTags()) and then its name only once it is complete, so that a file under the
// name asked for is always whole; parts completed stay when a later one fails or is stopped.
class OutputParts {
public:
    // Opens the first file at once, so that an output folder that is missing or cannot be
    // written is known before any work. Throws text::Error with the reason.
    explicit OutputParts(const OutputLayout& layout);
    // A file not yet complete is removed.
    ~OutputParts();
    OutputParts(const OutputParts&) = delete;
    OutputParts& operator=(const OutputParts&) = delete;

    // What the workers sent, in the text's order. Each throws text::Error when a file
    // cannot be written.
    void header(qint32 index, std::span<const char> bytes);
    void packet(qint64 value, std::span<const char> bytes);
    void samples(std::span<const qint16> samples);
    void lineEnd(qint64 samples);
    // The file in progress is complete; the next sound starts the next part.
    void partEnd();
    // A chapter begins with what comes next: a mark in the file, where the format has them.
    void chapterBegins(const QString& heading);
    // Completes the last file. Throws text::Error when it cannot be written.
    void finish();

    qint64 samplesWritten() const { return samplesWritten_; }

private:
    struct Part;

    void open();
    ContainerWriter& container();
    void complete();
    void writeEmptyFile();
    void countTheParts();
    AudioTags tagsOf(int part) const;
    QByteArray pathOf(int part) const;
    // Does a write to the part being written, its failure told as a failure to write that file.
    void writing(const std::function<void()>& write);
    [[noreturn]] void failWriting(const QString& reason, const QByteArray& path) const;

    struct Completed {
        QByteArray name; // as the user's name makes it
        QList<ChapterMark> chapters;
        qint64 milliseconds = 0;
    };

    const OutputLayout layout_;
    std::unique_ptr<Part> part_; // none between a part's end and the next sound
    QList<Completed> completed_;
    qint64 samplesWritten_ = 0;
};

} // namespace gravar
