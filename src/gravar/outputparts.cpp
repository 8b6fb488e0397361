#include "outputparts.h"

#include "containerwriter.h"
#include "messages/messages.h"
#include "savefile.h"
#include "tagwriter.h"
#include "text/error.h"

#include <dirent.h>

namespace gravar {

namespace {

// The names in a folder; none when it cannot be read (whether it takes a file is seen on
// opening one).
QList<QByteArray> namesIn(const QByteArray& folder)
{
    QList<QByteArray> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.constData()), &closedir);
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing.get()))
        names << QByteArray(entry->d_name);
    return names;
}

// The part number a name in the output's folder stands for; 0 for a name that is no part's.
int partNumberOf(const QByteArray& name, const QByteArray& path)
{
    const QByteArray front = filenames::baseOf(path) + '-';
    const QByteArray back = '.' + filenames::extensionOf(path);
    if (!name.startsWith(front) || !name.endsWith(back))
        return 0;
    bool isNumber = false;
    const int part =
        name.mid(front.size(), name.size() - front.size() - back.size()).toInt(&isNumber);
    return isNumber && part > 0 && filenames::nameOf(partPath(path, part)) == name ? part : 0;
}

} // namespace

struct OutputParts::Part {
    int number = 0; // from 1
    std::unique_ptr<SaveFile> file;
    std::unique_ptr<ContainerWriter> container; // ends before the file it writes to
    QList<ChapterMark> chapters;
};

QByteArray partPath(const QByteArray& path, int part, const QString& heading)
{
    QByteArray name =
        filenames::baseOf(path) + '-' + QByteArray::number(part).rightJustified(3, '0');
    if (const QByteArray safe = filenames::safeName(heading); !safe.isEmpty())
        name += '-' + safe;
    name += '.' + filenames::extensionOf(path);
    return path.left(path.size() - filenames::nameOf(path).size()) + name;
}

void checkOutputNames(const OutputLayout& layout, bool inPartsOfMinutes)
{
    if (!layout.chapterParts.isEmpty()) {
        for (qsizetype part = 0; part < layout.chapterParts.size(); ++part) {
            const QByteArray name = partPath(layout.path, int(part) + 1, layout.chapterParts[part]);
            filenames::writableTarget(name, layout.text, layout.textPath);
        }
        return;
    }
    if (!inPartsOfMinutes) {
        filenames::writableTarget(layout.path, layout.text, layout.textPath);
        return;
    }
    // How many parts there will be is known only at the end: the names already there are
    // checked now, each new one as its part starts.
    for (const QByteArray& name : namesIn(filenames::folderOf(layout.path))) {
        if (const int part = partNumberOf(name, layout.path); part > 0)
            filenames::writableTarget(partPath(layout.path, part), layout.text, layout.textPath);
    }
}

OutputParts::OutputParts(const OutputLayout& layout)
    : layout_(layout)
{
    // Opened before any sample comes, so a place that cannot be written is refused at once, and a
    // text with no sound still gets a file.
    open();
}

OutputParts::~OutputParts() = default; // the save file removes a file it did not commit

QByteArray OutputParts::pathOf(int part) const
{
    if (!layout_.chapterParts.isEmpty())
        return partPath(layout_.path, part, layout_.chapterParts.value(part - 1));
    return layout_.partSamples ? partPath(layout_.path, part) : layout_.path;
}

AudioTags OutputParts::tagsOf(int part) const
{
    AudioTags tags{.title = layout_.title,
                   .album = layout_.title,
                   .trackNumber = 0,
                   .trackTotal = 0,
                   .chapters = {}};
    if (!layout_.inParts())
        return tags;
    tags.trackNumber = part;
    if (!layout_.chapterParts.isEmpty()) {
        tags.title = layout_.chapterParts.value(part - 1);
        tags.trackTotal = int(layout_.chapterParts.size());
    }
    return tags;
}

void OutputParts::open()
{
    auto part = std::make_unique<Part>();
    part->number = int(completed_.size()) + 1;
    const QByteArray name = pathOf(part->number);
    // Checked again as each file starts: a part's name may have been taken since.
    part->file = std::make_unique<SaveFile>(
        name, filenames::writableTarget(name, layout_.text, layout_.textPath));
    part_ = std::move(part);
}

ContainerWriter& OutputParts::container()
{
    if (!part_)
        open();
    if (!part_->container) {
        try {
            part_->container =
                makeContainerWriter(layout_.format, part_->file->device(), layout_.sampleRate,
                                    tagsOf(part_->number), layout_.mp3KilobitsPerSecond);
        } catch (const text::Error& error) {
            failWriting(QString::fromUtf8(error.what()), pathOf(part_->number));
        }
    }
    return *part_->container;
}

void OutputParts::header(qint32 index, std::span<const char> bytes)
{
    ContainerWriter& writer = container();
    writing([&] { writer.header(index, bytes); });
}

void OutputParts::packet(qint64 value, std::span<const char> bytes)
{
    ContainerWriter& writer = container();
    writing([&] { writer.packet(value, bytes); });
}

void OutputParts::samples(std::span<const qint16> samples)
{
    if (samples.empty())
        return;
    ContainerWriter& writer = container();
    writing([&] { writer.samples(samples); });
}

void OutputParts::lineEnd(qint64 samples)
{
    samplesWritten_ += samples;
}

void OutputParts::partEnd()
{
    if (part_ && part_->container)
        complete();
}

void OutputParts::chapterBegins(const QString& heading)
{
    if (!layout_.chapterParts.isEmpty())
        return; // each part is a chapter, its heading its title
    if (!part_)
        open();
    const qint64 at = part_->container ? part_->container->playedMilliseconds() : 0;
    part_->chapters.append({at, heading});
}

void OutputParts::finish()
{
    if (part_ && part_->container)
        complete();
    else if (completed_.isEmpty())
        writeEmptyFile();
    if (layout_.partSamples)
        countTheParts();
}

// A text with nothing to say makes a file all the same, which players open: the encoders'
// own, with no sound.
void OutputParts::writeEmptyFile()
{
    if (!part_)
        open();
    const QByteArray name = pathOf(part_->number);
    try {
        makeAudioWriter(layout_.format, part_->file->device(), layout_.sampleRate,
                        tagsOf(part_->number))
            ->finish();
        part_->file->commit();
    } catch (const text::Error& error) {
        failWriting(QString::fromUtf8(error.what()), name);
    }
    part_.reset();
    completed_.append({name, {}});
}

void OutputParts::complete()
{
    const QByteArray name = pathOf(part_->number);
    qint64 length = 0;
    try {
        part_->container->finish();
        length = part_->container->playedMilliseconds();
        part_->container.reset();
        AudioTags tags = tagsOf(part_->number);
        tags.chapters = part_->chapters;
        writeTags(part_->file->temporaryPath(), layout_.format, tags, length);
        part_->file->commit();
    } catch (const text::Error& error) {
        failWriting(QString::fromUtf8(error.what()), name);
    }
    completed_.append({name, part_->chapters, length});
    part_.reset();
}

// Parts of minutes are counted only at the end: each says then how many there are.
void OutputParts::countTheParts()
{
    for (qsizetype part = 0; part < completed_.size(); ++part) {
        const Completed& done = completed_[part];
        AudioTags tags = tagsOf(int(part) + 1);
        tags.trackTotal = int(completed_.size());
        tags.chapters = done.chapters;
        try {
            const QByteArray target =
                filenames::writableTarget(done.name, layout_.text, layout_.textPath);
            writeTags(target, layout_.format, tags, done.milliseconds);
        } catch (const text::Error& error) {
            failWriting(QString::fromUtf8(error.what()), done.name);
        }
    }
}

void OutputParts::writing(const std::function<void()>& write)
{
    try {
        write();
    } catch (const text::Error& error) {
        failWriting(QString::fromUtf8(error.what()), pathOf(part_->number));
    }
}

void OutputParts::failWriting(const QString& reason, const QByteArray& path) const
{
    throw text::Error(
        messages::shown(messages::Id::OutputWriteFailed).arg(filenames::shown(path), reason));
}

} // namespace gravar
