/*
 * Encodes mono samples to Opus through libopusenc, which hands finished pages back through
 * writePage to output_. The constructor sets the tags before it creates the encoder, write feeds
 * it samples, and finish must come last to push out what encoder and output still hold. Any
 * failure throws text::Error.
 */
#include "opuswriter.h"

#include "messages/messages.h"
#include "text/error.h"

#include <QFileDevice>

namespace gravar {

namespace {

// libopusenc's writes: 0 for success, anything else stops the encoder.
int writePage(void* user, const unsigned char* page, opus_int32 length)
{
    // A C callback carries no object, so the writer comes back through the user pointer.
    return static_cast<OpusWriter*>(user)->writePage(page, length);
}

int closeNothing(void*)
{
    return 0; // the device is the caller's
}

} // namespace

OpusWriter::OpusWriter(QFileDevice& device, int sampleRate, const AudioTags& tags)
    : output_(device)
{
    comments_ = ope_comments_create();
    if (!comments_)
        fail(messages::shown(messages::Id::EncoderNotStarted), OPE_ALLOC_FAIL);
    int error = ope_comments_add(comments_, "TITLE", tags.title.toUtf8().constData());
    // A track number of 0 or less writes no tag.
    if (error == OPE_OK && tags.trackNumber > 0)
        error = ope_comments_add(comments_, "TRACKNUMBER",
                                 QByteArray::number(tags.trackNumber).constData());
    if (error != OPE_OK)
        fail(messages::shown(messages::Id::TitleNotWritten), error);
    const OpusEncCallbacks callbacks{&gravar::writePage, &closeNothing};
    // The encoder keeps this pointer for its callbacks, so the writer must stay at the same
    // address while the encoder lives. The sound has one channel.
    encoder_ = ope_encoder_create_callbacks(&callbacks, this, comments_, sampleRate, 1, 0, &error);
    if (!encoder_)
        fail(messages::shown(messages::Id::EncoderNotStarted), error);
}

OpusWriter::~OpusWriter()
{
    if (encoder_)
        ope_encoder_destroy(encoder_);
    if (comments_)
        ope_comments_destroy(comments_);
}

void OpusWriter::write(std::span<const qint16> samples)
{
    if (const int error = ope_encoder_write(encoder_, samples.data(), int(samples.size()));
        error != OPE_OK)
        fail(messages::shown(messages::Id::SoundNotWritten), error);
}

void OpusWriter::finish()
{
    // The flush runs only after a drain that succeeded. If the flush alone fails, error is still
    // OPE_OK, and the message takes its reason from output_.
    if (const int error = ope_encoder_drain(encoder_); error != OPE_OK || !output_.flush())
        fail(messages::shown(messages::Id::FileEndNotWritten), error);
}

int OpusWriter::writePage(const unsigned char* page, opus_int32 length)
{
    return output_.write(reinterpret_cast<const char*>(page), length) ? 0 : 1;
}

void OpusWriter::fail(const QString& what, int error)
{
    // The device's reason (a full disk) says more than the encoder's.
    const QString reason =
        !output_.failure().isEmpty() ? output_.failure() : QString::fromUtf8(ope_strerror(error));
    throw text::Error(QStringLiteral("%1 (%2)").arg(what, reason));
}

} // namespace gravar
