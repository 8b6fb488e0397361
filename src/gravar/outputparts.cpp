#include "outputparts.h"

#include "classlib/text/error.h"
#include "messages/messages.h"

#include <QFileInfo>

namespace gravar {

QString partPath(const QString& path, int part)
{
    const QFileInfo info(path);
    const QString name = QStringLiteral("%1-%2.%3")
                             .arg(info.completeBaseName())
                             .arg(part, 3, 10, QLatin1Char('0'))
                             .arg(info.suffix());
    return path.left(path.size() - info.fileName().size()) + name;
}

OutputParts::OutputParts(const OutputLayout& layout)
    : layout_(layout)
{
    open();
}

OutputParts::~OutputParts() = default; // QSaveFile removes a file it did not commit

void OutputParts::write(std::span<const qint16> samples)
{
    if (samples.empty())
        return;
    if (!part_)
        open();
    try {
        part_->writer->write(samples);
    } catch (const classlib::Error& error) {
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

QString OutputParts::currentPath() const
{
    return layout_.partSamples ? partPath(layout_.path, partsCompleted_ + 1) : layout_.path;
}

void OutputParts::open()
{
    auto part = std::make_unique<Part>();
    part->file.setFileName(currentPath());
    // Unbuffered: a buffered write that the disk takes only part of is failed without the
    // system's reason (Qt 6.4's QFileDevice::flush), and a full disk must be said as such.
    if (!part->file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw classlib::Error(messages::shown(messages::Id::OutputNotWritable)
                                  .arg(part->file.fileName(), part->file.errorString()));
    const AudioTags tags{layout_.title, layout_.partSamples ? partsCompleted_ + 1 : 0};
    try {
        part->writer = makeAudioWriter(layout_.format, part->file, layout_.sampleRate, tags);
    } catch (const classlib::Error& error) {
        failWriting(QString::fromUtf8(error.what()));
    }
    part_ = std::move(part);
}

void OutputParts::complete()
{
    try {
        part_->writer->finish();
    } catch (const classlib::Error& error) {
        failWriting(QString::fromUtf8(error.what()));
    }
    part_->writer.reset();
    if (!part_->file.commit())
        failWriting(part_->file.errorString());
    part_.reset();
    ++partsCompleted_;
}

void OutputParts::failWriting(const QString& reason) const
{
    throw classlib::Error(
        messages::shown(messages::Id::OutputWriteFailed).arg(currentPath(), reason));
}

} // namespace gravar
