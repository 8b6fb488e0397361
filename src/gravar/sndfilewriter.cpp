#include "sndfilewriter.h"

#include "classlib/text/error.h"

#include <QFileDevice>

#include <algorithm>
#include <utility>

namespace gravar {

namespace {

QFileDevice& deviceOf(void* user)
{
    return *static_cast<QFileDevice*>(user);
}

sf_count_t lengthOf(void* user)
{
    return deviceOf(user).size();
}

sf_count_t seekTo(sf_count_t offset, int whence, void* user)
{
    QFileDevice& device = deviceOf(user);
    const qint64 base = whence == SEEK_CUR ? device.pos() : whence == SEEK_END ? device.size() : 0;
    return device.seek(base + offset) ? device.pos() : -1;
}

sf_count_t readInto(void* into, sf_count_t count, void* user)
{
    return std::max<qint64>(0, deviceOf(user).read(static_cast<char*>(into), count));
}

// A short count makes libsndfile report a failure; the device keeps its reason.
sf_count_t writeFrom(const void* from, sf_count_t count, void* user)
{
    return std::max<qint64>(0, deviceOf(user).write(static_cast<const char*>(from), count));
}

sf_count_t positionOf(void* user)
{
    return deviceOf(user).pos();
}

} // namespace

SndfileWriter::SndfileWriter(int majorFormat, QFileDevice& device, int sampleRate,
                             const AudioTags& tags)
    : device_(device)
{
    io_ = {lengthOf, seekTo, readInto, writeFrom, positionOf};
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = majorFormat;
    file_ = sf_open_virtual(&io_, SFM_WRITE, &info, &device_);
    if (!file_)
        fail(QStringLiteral("o codificador nao pode comecar"));
    // Ogg and FLAC put their tags in the headers in front of the sound: set before any is.
    const QByteArray title = tags.title.toUtf8();
    const QByteArray track = QByteArray::number(tags.trackNumber);
    if (sf_set_string(file_, SF_STR_TITLE, title.constData()) != 0 ||
        (tags.trackNumber > 0 && sf_set_string(file_, SF_STR_TRACKNUMBER, track.constData()) != 0))
        fail(QStringLiteral("o titulo nao pode ser gravado"));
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
        fail(QStringLiteral("o som nao pode ser gravado"));
}

void SndfileWriter::finish()
{
    // Closing writes the encoder's last blocks and the header's final sizes.
    const int result = sf_close(std::exchange(file_, nullptr));
    if (result != 0 || device_.error() != QFileDevice::NoError)
        fail(QStringLiteral("o fim do arquivo nao pode ser gravado"));
}

void SndfileWriter::fail(const QString& what)
{
    // The device's reason (a full disk) says more than libsndfile's.
    const QString reason = device_.error() != QFileDevice::NoError
                               ? device_.errorString()
                               : QString::fromUtf8(sf_strerror(file_));
    throw classlib::Error(QStringLiteral("%1 (%2)").arg(what, reason));
}

} // namespace gravar
