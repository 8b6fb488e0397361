/*
 * Cuts a run's sound into pieces and passes them through one codec's library, whose output goes to
 * the worker's pipe as header and packet records. Each codec has an adapter behind the same two
 * calls: write() may send nothing while the library gathers a block, and finish() brings out the
 * rest, so it must come before the adapter is destroyed. Libraries that deliver through callbacks
 * do so during those calls. The adapters share the run's Writer by reference, and it is not
 * flushed here.
 */
#include "segmentencoder.h"

#include "lineruns.h"
#include "messages/messages.h"
#include "runstream.h"
#include "text/error.h"

#include <FLAC/stream_encoder.h>
#include <lame/lame.h>
#include <ogg/ogg.h>
#include <opus/opus.h>
#include <opus/opusenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace gravar {

namespace {

// A view of the library's own memory, good until that library is called again; the Writer copies
// the bytes into its buffer.
std::span<const char> bytesOf(const unsigned char* data, long size)
{
    return {reinterpret_cast<const char*>(data), size_t(size)};
}

[[noreturn]] void failEncoding(messages::Id what, const char* reason)
{
    throw text::Error(
        QStringLiteral("%1 (%2)").arg(messages::shown(what), QString::fromUtf8(reason)));
}

class PcmSegment final : public SegmentEncoder {
public:
    explicit PcmSegment(runstream::Writer& out)
        : out_(out)
    {
    }
    void write(std::span<const qint16> samples) override { out_.samples(samples); }
    // No encoder holds sound back here, though the Writer may still have some in its buffer.
    void finish() override {}

private:
    runstream::Writer& out_;
};

// FLAC frames as libFLAC makes them; the container numbers them again by their first sample.
// The stream's information block says no MD5: the whole stream's sum cannot be had from its
// stretches.
class FlacSegment final : public SegmentEncoder {
public:
    FlacSegment(int sampleRate, const EncoderSettings& settings, runstream::Writer& out)
        : out_(out)
        , encoder_(FLAC__stream_encoder_new())
    {
        if (!encoder_ || !FLAC__stream_encoder_set_channels(encoder_, 1) ||
            !FLAC__stream_encoder_set_bits_per_sample(encoder_, 16) ||
            !FLAC__stream_encoder_set_sample_rate(encoder_, unsigned(sampleRate)) ||
            !FLAC__stream_encoder_set_compression_level(encoder_, unsigned(settings.flacLevel)))
            failEncoding(messages::Id::EncoderNotStarted, "libFLAC");
        // The three null callbacks are seek, tell and metadata. Without seeking, libFLAC does not
        // go back to complete the stream's information block, and sends its output strictly
        // forwards.
        const auto status = FLAC__stream_encoder_init_stream(encoder_, &FlacSegment::frameOut,
                                                             nullptr, nullptr, nullptr, this);
        if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
            failEncoding(messages::Id::EncoderNotStarted,
                         FLAC__StreamEncoderInitStatusString[status]);
    }
    ~FlacSegment() override { FLAC__stream_encoder_delete(encoder_); }

    void write(std::span<const qint16> samples) override
    {
        // libFLAC takes each sample as a 32-bit integer, its value unchanged. The vector keeps its
        // memory from one piece to the next.
        wide_.assign(samples.begin(), samples.end());
        if (!FLAC__stream_encoder_process_interleaved(encoder_, wide_.data(),
                                                      unsigned(wide_.size())))
            fail();
    }
    void finish() override
    {
        // Encodes the last block, usually shorter than the others, which still comes out through
        // frameOut during this call.
        if (!FLAC__stream_encoder_finish(encoder_))
            fail();
    }

private:
    // Called by libFLAC with each piece of output. The sample count goes along as the packet's
    // value: a frame of 4096 samples is sent with 4096.
    static FLAC__StreamEncoderWriteStatus frameOut(const FLAC__StreamEncoder*,
                                                   const FLAC__byte* bytes, size_t size,
                                                   uint32_t samples, uint32_t, void* user)
    {
        // Metadata comes with no samples: the container writes its own.
        if (samples > 0)
            static_cast<FlacSegment*>(user)->out_.packet(samples, bytesOf(bytes, long(size)));
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }
    [[noreturn]] void fail()
    {
        failEncoding(messages::Id::SoundNotWritten,
                     FLAC__stream_encoder_get_resolved_state_string(encoder_));
    }

    runstream::Writer& out_;
    FLAC__StreamEncoder* encoder_;
    std::vector<FLAC__int32> wide_;
};

// Vorbis packets with their block sizes, from which the container reckons the stream's
// sample positions. The identification and setup headers are the same for every stretch of
// the same settings; the container writes its own comments.
class VorbisSegment final : public SegmentEncoder {
public:
    VorbisSegment(int sampleRate, const EncoderSettings& settings, runstream::Writer& out)
        : out_(out)
    {
        vorbis_info_init(&info_);
        if (vorbis_encode_init_vbr(&info_, 1, sampleRate, settings.vorbisQuality) != 0) {
            // Cleared by hand, as the destructor does not run for a constructor that throws.
            vorbis_info_clear(&info_);
            failEncoding(messages::Id::EncoderNotStarted, "libvorbis");
        }
        vorbis_comment_init(&comment_);
        // The analysis state keeps a pointer to info_, and the block one to state_, so neither may
        // move or be cleared while the other is in use.
        vorbis_analysis_init(&state_, &info_);
        vorbis_block_init(&state_, &block_);
        ogg_packet identification, comments, setup;
        vorbis_analysis_headerout(&state_, &comment_, &identification, &comments, &setup);
        // The indexes are the places among Vorbis's three header packets; 1, the comments, is left
        // out.
        out_.header(0, bytesOf(identification.packet, identification.bytes));
        out_.header(2, bytesOf(setup.packet, setup.bytes));
    }
    ~VorbisSegment() override
    {
        // The reverse of the order they were set up in, since each relies on those before it.
        vorbis_block_clear(&block_);
        vorbis_dsp_clear(&state_);
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
    }

    // Must not be given an empty span: libvorbis takes a count of 0 as the end of the stream.
    // encodeRun makes no empty pieces.
    void write(std::span<const qint16> samples) override
    {
        float** buffer = vorbis_analysis_buffer(&state_, int(samples.size()));
        // Scales to the range from -1 to just under 1: -32768 becomes -1.0 and 16384 becomes 0.5.
        for (size_t i = 0; i < samples.size(); ++i)
            buffer[0][i] = float(samples[i]) / 32768.0f;
        vorbis_analysis_wrote(&state_, int(samples.size()));
        drain();
    }
    void finish() override
    {
        // A count of 0 marks the end, and libvorbis then releases the blocks it was holding.
        vorbis_analysis_wrote(&state_, 0);
        drain();
    }

private:
    // Sends each packet that the sound so far allows. A block needs sound beyond its own end, so
    // some always waits for the next write() or for finish().
    void drain()
    {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&state_, &block_) == 1) {
            // No packet is asked for here: the block goes through the bitrate management, which
            // hands the packets out below.
            vorbis_analysis(&block_, nullptr);
            vorbis_bitrate_addblock(&block_);
            // The block size is enough to find positions, since a packet completes a quarter of
            // the previous block and a quarter of its own: 2048 after 256 gives 64 + 512 = 576
            // samples.
            while (vorbis_bitrate_flushpacket(&state_, &packet) == 1)
                out_.packet(vorbis_packet_blocksize(&info_, &packet),
                            bytesOf(packet.packet, packet.bytes));
        }
    }

    runstream::Writer& out_;
    vorbis_info info_{};
    vorbis_comment comment_{};
    vorbis_dsp_state state_{};
    vorbis_block block_{};
};

// Opus through libopusenc, which resamples the voice to Opus's 48 kHz; its pages are taken
// apart again into packets, each with its length at 48 kHz, for the container's one stream.
class OpusSegment final : public SegmentEncoder {
public:
    OpusSegment(int sampleRate, const EncoderSettings& settings, runstream::Writer& out)
        : out_(out)
    {
        ogg_sync_init(&sync_);
        comments_ = ope_comments_create();
        const OpusEncCallbacks callbacks{&OpusSegment::pageOut, [](void*) { return 0; }};
        // The reason reported when the comments cannot be created, as the call that would set it
        // is then not made.
        int error = OPE_ALLOC_FAIL;
        if (comments_)
            encoder_ =
                ope_encoder_create_callbacks(&callbacks, this, comments_, sampleRate, 1, 0, &error);
        if (!encoder_ || ope_encoder_ctl(encoder_, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE)) != OPE_OK ||
            ope_encoder_ctl(encoder_, OPUS_SET_BITRATE(settings.opusBitsPerSecond)) != OPE_OK ||
            ope_encoder_ctl(encoder_, OPUS_SET_COMPLEXITY(settings.opusComplexity)) != OPE_OK)
            failEncoding(messages::Id::EncoderNotStarted, ope_strerror(error));
    }
    ~OpusSegment() override
    {
        if (encoder_)
            ope_encoder_destroy(encoder_);
        if (comments_)
            ope_comments_destroy(comments_);
        // Set up only with the first page, so there may be no stream to clear.
        if (streamStarted_)
            ogg_stream_clear(&stream_);
        ogg_sync_clear(&sync_);
    }

    void write(std::span<const qint16> samples) override
    {
        if (const int error = ope_encoder_write(encoder_, samples.data(), int(samples.size()));
            error != OPE_OK)
            failEncoding(messages::Id::SoundNotWritten, ope_strerror(error));
    }
    void finish() override
    {
        // Encodes what is left and sends the last pages through pageOut before returning; no sound
        // may be written after it.
        if (const int error = ope_encoder_drain(encoder_); error != OPE_OK)
            failEncoding(messages::Id::SoundNotWritten, ope_strerror(error));
    }

private:
    static int pageOut(void* user, const unsigned char* page, opus_int32 length)
    {
        static_cast<OpusSegment*>(user)->takePage(page, length);
        return 0;
    }
    // Takes the bytes of a page into the Ogg reader, then draws out whatever pages and packets are
    // complete.
    void takePage(const unsigned char* bytes, opus_int32 length)
    {
        // The room belongs to sync_, and the bytes count only once ogg_sync_wrote has been told of
        // them.
        char* room = ogg_sync_buffer(&sync_, length);
        std::memcpy(room, bytes, size_t(length));
        ogg_sync_wrote(&sync_, length);
        ogg_page page;
        while (ogg_sync_pageout(&sync_, &page) == 1) {
            if (!streamStarted_) {
                // The serial number is known only from the first page, and the stream accepts only
                // pages that carry the same one.
                ogg_stream_init(&stream_, ogg_page_serialno(&page));
                streamStarted_ = true;
            }
            ogg_stream_pagein(&stream_, &page);
            ogg_packet packet;
            // A packet that continues on the next page is not given out until that page has come
            // in.
            while (ogg_stream_packetout(&stream_, &packet) == 1)
                takePacket(packet);
        }
    }
    // The first packet is the stream's header, the second its comments, which the container
    // writes for itself.
    void takePacket(const ogg_packet& packet)
    {
        const std::span<const char> bytes = bytesOf(packet.packet, packet.bytes);
        // Packets are numbered from 0 across the stream, so this choice does not depend on how
        // they are spread over pages.
        if (packet.packetno == 0)
            out_.header(0, bytes);
        else if (packet.packetno > 1)
            out_.packet(opus_packet_get_nb_samples(packet.packet, opus_int32(packet.bytes), 48000),
                        bytes);
    }

    runstream::Writer& out_;
    OggOpusComments* comments_ = nullptr;
    OggOpusEnc* encoder_ = nullptr;
    ogg_sync_state sync_{};
    ogg_stream_state stream_{};
    bool streamStarted_ = false;
};

// MP3 frames at a constant rate, without the information frame lame would put first: frames
// follow frames, and the first of a stretch takes nothing from the bit reservoir of the ones
// before it.
class Mp3Segment final : public SegmentEncoder {
public:
    Mp3Segment(int sampleRate, const EncoderSettings& settings, runstream::Writer& out)
        : out_(out)
        , lame_(lame_init())
    {
        // The settings must all stand before lame_init_params, which works out the encoder from
        // them. Output at the input's rate keeps lame from choosing another and resampling.
        if (!lame_ || lame_set_in_samplerate(lame_, sampleRate) != 0 ||
            lame_set_out_samplerate(lame_, sampleRate) != 0 ||
            lame_set_num_channels(lame_, 1) != 0 || lame_set_mode(lame_, MONO) != 0 ||
            lame_set_VBR(lame_, vbr_off) != 0 ||
            lame_set_brate(lame_, settings.mp3KilobitsPerSecond) != 0 ||
            lame_set_bWriteVbrTag(lame_, 0) != 0 || lame_init_params(lame_) < 0)
            failEncoding(messages::Id::EncoderNotStarted, "lame");
    }
    ~Mp3Segment() override { lame_close(lame_); }

    void write(std::span<const qint16> samples) override
    {
        // lame's own bound for what a call may make.
        frames_.resize(samples.size() * 5 / 4 + 7200);
        // The right channel is null, as the sound is mono. A piece of 8192 samples gets room for
        // 8192 * 5 / 4 + 7200 = 17440 bytes.
        const int made = lame_encode_buffer(lame_, samples.data(), nullptr, int(samples.size()),
                                            frames_.data(), int(frames_.size()));
        send(made);
    }
    void finish() override
    {
        // Room for what the flush may make, independent of the size of the last piece.
        frames_.resize(7200);
        send(lame_encode_flush(lame_, frames_.data(), int(frames_.size())));
    }

private:
    // Takes lame's result: negative is an error, 0 means it is still gathering sound for a frame,
    // and more is the number of bytes now in frames_.
    void send(int made)
    {
        if (made < 0)
            failEncoding(messages::Id::SoundNotWritten, "lame");
        if (made > 0)
            out_.packet(0, bytesOf(frames_.data(), made));
    }

    runstream::Writer& out_;
    lame_global_flags* lame_;
    std::vector<unsigned char> frames_;
};

} // namespace

// The encoder keeps a reference to `out`, which must outlive it; the settings are read only while
// it is being made.
std::unique_ptr<SegmentEncoder> makeSegmentEncoder(AudioFormat format, int sampleRate,
                                                   const EncoderSettings& settings,
                                                   runstream::Writer& out)
{
    switch (format) {
    case AudioFormat::Wav:
        return std::make_unique<PcmSegment>(out);
    case AudioFormat::Flac:
        return std::make_unique<FlacSegment>(sampleRate, settings, out);
    case AudioFormat::Vorbis:
        return std::make_unique<VorbisSegment>(sampleRate, settings, out);
    case AudioFormat::Opus:
        return std::make_unique<OpusSegment>(sampleRate, settings, out);
    case AudioFormat::Mp3:
        return std::make_unique<Mp3Segment>(sampleRate, settings, out);
    }
    // Each format returns above, so a new AudioFormat needs a case of its own before it can get
    // here.
    Q_UNREACHABLE();
    return nullptr;
}

} // namespace gravar

namespace gravar {

// `lengths` has one entry for each line of the run, starting with run.first, and together they
// must not exceed `sound`.
void encodeRun(AudioFormat format, int sampleRate, const EncoderSettings& settings,
               const LineRun& run, std::span<const qint16> sound, std::span<const qint64> lengths,
               std::span<const qint32> partEnds, runstream::Writer& out)
{
    // Pieces of the size espeak-ng gives: an encoder's buffers stay small.
    constexpr size_t PieceSamples = 8192;
    // Null while no stretch is open. Made with the first piece of sound, so a part of empty lines
    // only sends no headers or packets.
    std::unique_ptr<SegmentEncoder> encoder;
    size_t at = 0;
    for (qint32 line = run.first; line < run.end; ++line) {
        const size_t length = size_t(lengths[size_t(line - run.first)]);
        // A line of 20000 samples goes in as 8192, 8192 and 3616; an empty one makes no piece.
        for (size_t piece = 0; piece < length; piece += PieceSamples) {
            if (!encoder)
                encoder = makeSegmentEncoder(format, sampleRate, settings, out);
            encoder->write(sound.subspan(at + piece, std::min(PieceSamples, length - piece)));
        }
        at += length;
        // Sent for empty lines too. The encoder may still hold the end of this line, so packets
        // with its sound can follow this record.
        out.lineEnd(qint64(length));
        if (std::find(partEnds.begin(), partEnds.end(), line) != partEnds.end()) {
            // Finished before the part's end is sent, so that the held packets still fall in the
            // file they belong to. The next sound then starts a fresh encoder.
            if (encoder)
                encoder->finish();
            encoder.reset();
            out.partEnd();
        }
    }
    // The run stops inside a part: its stretch is completed, but with no part end the audio file
    // stays open for what follows.
    if (encoder)
        encoder->finish();
}

} // namespace gravar
