#include "outputparts.h"

#include "messages/messages.h"
#include "savefile.h"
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

QByteArray partPath(const QByteArray& path, int part)
{
    const QByteArray name = filenames::baseOf(path) + '-' +
                            QByteArray::number(part).rightJustified(3, '0') + '.' +
                            filenames::extensionOf(path);
    return path.left(path.size() - filenames::nameOf(path).size()) + name;
}

void checkOutputNames(const QByteArray& path, bool inParts, const filenames::FileIdentity& text,
                      const QByteArray& textPath)
{
    if (!inParts) {
        filenames::writableTarget(path, text, textPath);
        return;
    }
    // How many parts there will be is known only at the end: the names already there are
    // checked now, each new one as its part starts.
    for (const QByteArray& name : namesIn(filenames::folderOf(path))) {
        if (const int part = partNumberOf(name, path); part > 0)
            filenames::writableTarget(partPath(path, part), text, textPath);
    }
}

OutputParts::OutputParts(const OutputLayout& layout)
    : layout_(layout)
{
    open();
}

OutputParts::~OutputParts() = default; // the save file removes a file it did not commit

void OutputParts::write(std::span<const qint16> samples)
{
    if (samples.empty())
        return;
    if (!part_)
        open();
    try {
        part_->writer->write(samples);
    } catch (const text::Error& error) {
        failWriting(QString::fromUtf8(error.what()));
    }
    part_->samples += qint64(samples.size());
    samplesWritten_ += qint64(samples.size());
}

void OutputParts::endLine()
{
    if (part_ && layout_.partSamples && part_->samples >= *layout_.partSamples)
        complete();
}

void OutputParts::finish()
{
    if (part_)
        complete();
}

QByteArray OutputParts::currentPath() const
{
    return layout_.partSamples ? partPath(layout_.path, partsCompleted_ + 1) : layout_.path;
}

void OutputParts::open()
{
    auto part = std::make_unique<Part>();
    const QByteArray name = currentPath();
    // Checked again as each file starts: a part's name may have been taken since.
    part->file = std::make_unique<SaveFile>(
        name, filenames::writableTarget(name, layout_.text, layout_.textPath));
    const AudioTags tags{layout_.title, layout_.partSamples ? partsCompleted_ + 1 : 0};
    try {
        part->writer =
            makeAudioWriter(layout_.format, part->file->device(), layout_.sampleRate, tags);
    } catch (const text::Error& error) {
        failWriting(QString::fromUtf8(error.what()));
    }
    part_ = std::move(part);
}

void OutputParts::complete()
{
    try {
        part_->writer->finish();
        part_->writer.reset();
        part_->file->commit();
    } catch (const text::Error& error) {
        failWriting(QString::fromUtf8(error.what()));
    }
    part_.reset();
    ++partsCompleted_;
}

void OutputParts::failWriting(const QString& reason) const
{
    throw text::Error(messages::shown(messages::Id::OutputWriteFailed)
                          .arg(filenames::shown(currentPath()), reason));
}

} // namespace gravar
