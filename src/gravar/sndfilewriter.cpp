#include "sndfilewriter.h"

#include "messages/messages.h"
#include "text/error.h"

#include <QFileDevice>

#include <algorithm>
#include <utility>

namespace gravar {

namespace {

SndfileWriter& writerOf(void* user)
{
    return *static_cast<SndfileWriter*>(user);
}

SF_VIRTUAL_IO virtualIo()
{
    return {
        [](void* user) { return writerOf(user).length(); },
        [](sf_count_t offset, int whence, void* user) {
            return writerOf(user).seek(offset, whence);
        },
        [](void* into, sf_count_t count, void* user) { return writerOf(user).read(into, count); },
        [](const void* from, sf_count_t count, void* user) {
            return writerOf(user).write(from, count);
        },
        [](void* user) { return writerOf(user).position(); },
    };
}

} // namespace

SndfileWriter::SndfileWriter(int majorFormat, QFileDevice& device, int sampleRate,
                             const AudioTags& tags)
    : output_(device)
    , headerWithFirstSound_((majorFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ||
                            (majorFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
    , headerCountsSamples_((majorFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 ||
                           (majorFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
{
    io_ = virtualIo();
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = majorFormat;
    file_ = sf_open_virtual(&io_, SFM_WRITE, &info, this);
    if (!file_)
        fail(messages::shown(messages::Id::EncoderNotStarted));
    // Before any sound: RF64 only when the file outgrows WAV, plain WAV otherwise, which
    // every player reads.
    if ((majorFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 &&
        sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE) != SF_TRUE)
        fail(messages::shown(messages::Id::EncoderNotStarted));
    // Ogg and FLAC put their tags in the headers in front of the sound: set before any is.
    const QByteArray title = tags.title.toUtf8();
    const QByteArray track = QByteArray::number(tags.trackNumber);
    if (sf_set_string(file_, SF_STR_TITLE, title.constData()) != 0 ||
        (tags.trackNumber > 0 && sf_set_string(file_, SF_STR_TRACKNUMBER, track.constData()) != 0))
        fail(messages::shown(messages::Id::TitleNotWritten));
}

SndfileWriter::~SndfileWriter()
{
    if (file_)
        sf_close(file_);
}

void SndfileWriter::write(std::span<const qint16> samples)
{
    if (sf_write_short(file_, samples.data(), sf_count_t(samples.size())) !=
        sf_count_t(samples.size()))
        fail(messages::shown(messages::Id::SoundNotWritten));
    samplesWritten_ += sf_count_t(samples.size());
}

void SndfileWriter::finish()
{
    // FLAC and MP3 write their headers with the first sound: a text with nothing to say still
    // makes a file that players open.
    if (headerWithFirstSound_ && samplesWritten_ == 0)
        sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    // Closing writes the encoder's last blocks and the header's final sizes.
    const int result = sf_close(std::exchange(file_, nullptr));
    if (result != 0 || !output_.flush())
        fail(messages::shown(messages::Id::FileEndNotWritten));
    if (headerCountsSamples_)
        checkReadBack();
}

// A file is complete only when it reads back whole: a header whose count is wrong (a size
// past what it can hold) makes players stop early, and the encoder does not say so. FLAC's
// header counts no samples when there are none, which libsndfile reads as a length unknown.
void SndfileWriter::checkReadBack()
{
    if (samplesWritten_ == 0)
        return;
    if (!output_.seek(0))
        fail(messages::shown(messages::Id::OutputNotReadBack));
    SF_INFO info{};
    SNDFILE* back = sf_open_virtual(&io_, SFM_READ, &info, this);
    const sf_count_t frames = back ? info.frames : -1;
    if (back)
        sf_close(back);
    if (frames != samplesWritten_)
        throw text::Error(messages::shown(messages::Id::OutputNotWhole)
                              .arg(std::max<sf_count_t>(frames, 0))
                              .arg(samplesWritten_));
}

sf_count_t SndfileWriter::length()
{
    return output_.size();
}

sf_count_t SndfileWriter::seek(sf_count_t offset, int whence)
{
    const qint64 base = whence == SEEK_CUR   ? output_.position()
                        : whence == SEEK_END ? output_.size()
                                             : 0;
    return output_.seek(base + offset) ? output_.position() : -1;
}

sf_count_t SndfileWriter::read(void* into, sf_count_t count)
{
    return output_.read(static_cast<char*>(into), count);
}

// A short count makes libsndfile report a failure.
sf_count_t SndfileWriter::write(const void* from, sf_count_t count)
{
    return output_.write(static_cast<const char*>(from), count) ? count : 0;
}

sf_count_t SndfileWriter::position()
{
    return output_.position();
}

void SndfileWriter::fail(const QString& what)
{
    // The device's reason (a full disk) says more than libsndfile's.
    const QString reason =
        !output_.failure().isEmpty() ? output_.failure() : QString::fromUtf8(sf_strerror(file_));
    throw text::Error(QStringLiteral("%1 (%2)").arg(what, reason));
}

} // namespace gravar
