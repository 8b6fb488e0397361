/*
 * Puts title, album, track number and chapters into an audio file that is already written.
 * writeTags opens the file by its format; FLAC, Vorbis and Opus share fillComments, while MP3 gets
 * ID3v2 frames, the old ones being removed first. A file TagLib finds invalid breaks out of the
 * switch to the throw at its end, and a failed save throws from saveOrFail.
 */
#include "tagwriter.h"

#include "messages/messages.h"
#include "text/error.h"

#include <taglib/chapterframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

namespace gravar {

namespace {

TagLib::String text(const QString& value)
{
    return TagLib::String(value.toUtf8().constData(), TagLib::String::UTF8);
}

// Track 3 of 12 gives "3/12"; with a total of 0, just "3".
TagLib::String trackText(const AudioTags& tags)
{
    QString track = QString::number(tags.trackNumber);
    if (tags.trackTotal > 0)
        track += u'/' + QString::number(tags.trackTotal);
    return text(track);
}

// "00:01:02.345", as the chapter comments write a time.
QString clockTime(qint64 milliseconds)
{
    // For 62345: 0 hours, 1 minute, 62 % 60 = 2 seconds and 345 milliseconds. The hours are not
    // wrapped, so from 100 on they take a third digit.
    return QStringLiteral("%1:%2:%3.%4")
        .arg(milliseconds / 3'600'000, 2, 10, QLatin1Char('0'))
        .arg(milliseconds / 60'000 % 60, 2, 10, QLatin1Char('0'))
        .arg(milliseconds / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
}

// addField replaces a field of the same key by default, so writing the same tags again does not
// double them. The total is written only along with a track number.
void fillComments(TagLib::Ogg::XiphComment& comments, const AudioTags& tags)
{
    comments.addField("TITLE", text(tags.title));
    comments.addField("ALBUM", text(tags.album));
    if (tags.trackNumber > 0) {
        comments.addField("TRACKNUMBER", text(QString::number(tags.trackNumber)));
        if (tags.trackTotal > 0)
            comments.addField("TRACKTOTAL", text(QString::number(tags.trackTotal)));
    }
    for (qsizetype i = 0; i < tags.chapters.size(); ++i) {
        // Numbered from 1 and padded to three digits: index 0 gives CHAPTER001, and its title goes
        // under CHAPTER001NAME.
        const QString key = QStringLiteral("CHAPTER%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        comments.addField(text(key), text(clockTime(tags.chapters[i].milliseconds)));
        comments.addField(text(key + QStringLiteral("NAME")), text(tags.chapters[i].title));
    }
}

void addTextFrame(TagLib::ID3v2::Tag& tag, const char* id, const TagLib::String& value)
{
    // The tag owns the frame once it is added, so nothing here deletes it.
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
    frame->setText(value);
    tag.addFrame(frame);
}

// Each chapter a CHAP frame with its heading, all under one ordered table of contents.
void addChapters(TagLib::ID3v2::Tag& tag, const AudioTags& tags, qint64 milliseconds)
{
    if (tags.chapters.isEmpty())
        return;
    TagLib::ByteVectorList children;
    for (qsizetype i = 0; i < tags.chapters.size(); ++i) {
        // The same id names the chapter's frame and its entry in the table of contents; that is
        // what ties the two together.
        const TagLib::ByteVector id(QStringLiteral("ch%1").arg(i + 1).toLatin1().constData());
        // A chapter ends where the next begins, the last at the file's end: starts of 0 and 60000
        // in a file of 90000 give 0 to 60000 and 60000 to 90000.
        const qint64 end =
            i + 1 < tags.chapters.size() ? tags.chapters[i + 1].milliseconds : milliseconds;
        auto* heading = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::UTF8);
        heading->setText(text(tags.chapters[i].title));
        TagLib::ID3v2::FrameList embedded;
        embedded.append(heading);
        // Byte offsets of all ones tell players to go by the times instead. The chapter frame
        // takes over the embedded heading.
        tag.addFrame(new TagLib::ID3v2::ChapterFrame(id, unsigned(tags.chapters[i].milliseconds),
                                                     unsigned(end), 0xffffffff, 0xffffffff,
                                                     embedded));
        children.append(id);
    }
    auto* contents = new TagLib::ID3v2::TableOfContentsFrame("toc", children);
    contents->setIsTopLevel(true);
    contents->setIsOrdered(true);
    tag.addFrame(contents);
}

template <typename File> void saveOrFail(File& file, bool saved)
{
    (void)file;
    if (!saved)
        throw text::Error(messages::shown(messages::Id::TitleNotWritten));
}

} // namespace

void writeTags(const QByteArray& path, AudioFormat format, const AudioTags& tags,
               qint64 milliseconds)
{
    const char* name = path.constData();
    switch (format) {
    case AudioFormat::Wav:
        return;
    case AudioFormat::Flac: {
        // The false skips reading the audio properties, which the tags don't need: the length
        // comes in as a parameter.
        TagLib::FLAC::File file(name, false);
        if (!file.isValid())
            break;
        // The true creates the comment block when the file has none, so the pointer can be
        // followed.
        fillComments(*file.xiphComment(true), tags);
        return saveOrFail(file, file.save());
    }
    case AudioFormat::Vorbis: {
        TagLib::Ogg::Vorbis::File file(name, false);
        if (!file.isValid())
            break;
        fillComments(*file.tag(), tags);
        return saveOrFail(file, file.save());
    }
    case AudioFormat::Opus: {
        TagLib::Ogg::Opus::File file(name, false);
        if (!file.isValid())
            break;
        fillComments(*file.tag(), tags);
        return saveOrFail(file, file.save());
    }
    case AudioFormat::Mp3: {
        TagLib::MPEG::File file(name, false);
        if (!file.isValid())
            break;
        TagLib::ID3v2::Tag& tag = *file.ID3v2Tag(true);
        // Written again when the count of parts is known: each frame once.
        for (const char* id : {"TIT2", "TALB", "TRCK", "CHAP", "CTOC"})
            tag.removeFrames(id);
        addTextFrame(tag, "TIT2", text(tags.title));
        addTextFrame(tag, "TALB", text(tags.album));
        if (tags.trackNumber > 0)
            addTextFrame(tag, "TRCK", trackText(tags));
        addChapters(tag, tags, milliseconds);
        // StripOthers drops the file's other kinds of tag, which could contradict this one.
        // Version 4 is needed because ID3v2 has UTF-8 text, as addTextFrame writes it, only from
        // 2.4 on.
        return saveOrFail(file, file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers,
                                          TagLib::ID3v2::v4));
    }
    }
    throw text::Error(messages::shown(messages::Id::OutputNotReadBack));
}

} // namespace gravar
