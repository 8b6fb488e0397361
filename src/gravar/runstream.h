#pragma once

#include "posix/filedescriptor.h"
#include "receivebuffer.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// What a worker process sends back through its pipe for its run of lines: records of a
// 32-bit kind and a 32-bit length in the machine's own byte order, then that many bytes.
//   Samples:    16-bit samples, the next sound of the current line (a WAV's sound as it is);
//   LineEnd:    the current line has ended (empty lines too), its 64-bit count of samples;
//   Lengths:    every line's count of samples, 64-bit each, sent once the run is spoken;
//   Header:     a 32-bit index and one of the codec's header packets (Vorbis, Opus);
//   Packet:     a 64-bit value and the encoded bytes that follow the ones before: a Vorbis
//               packet and its block size, an Opus packet and its samples at 48 kHz, a FLAC
//               frame and its samples, MP3 frames (0);
//   PartEnd:    the audio file in progress ends here; what follows starts the next;
//   Failure:    the run failed; UTF-8 text says why.
namespace gravar::runstream {

enum class Kind : qint32 { Samples = 1, LineEnd, Lengths, Header, Packet, PartEnd, Failure };

// The worker's side. Buffers what it is given and writes it in large blocks.
class Writer {
public:
    explicit Writer(posix::FileDescriptor pipe);

    // Each throws std::system_error when the pipe cannot be written (the reader is gone).
    void samples(std::span<const qint16> samples);
    void lineEnd(qint64 samples);
    void lengths(std::span<const qint64> samplesPerLine);
    void header(qint32 index, std::span<const char> bytes);
    void packet(qint64 value, std::span<const char> bytes);
    void partEnd();
    void failure(const QString& reason);
    void flush();

private:
    void begin(Kind kind, size_t size);
    void put(const void* data, size_t size);

    posix::FileDescriptor pipe_;
    std::vector<char> buffer_;
    std::optional<size_t> openRecord_; // where the length of sound still growing is
};

// The reading side: takes complete records off the front of what came through the pipe.
class Reader {
public:
    struct Events {
        std::function<void(std::span<const qint16>)> samples;
        std::function<void(qint64 samples)> lineEnd;
        std::function<void(qint32 index, std::span<const char>)> header;
        std::function<void(qint64 value, std::span<const char>)> packet;
        std::function<void()> partEnd;
        std::function<void(const QString&)> failure;
    };

    // Hands each complete record in `received` to its event and removes it; a record not yet
    // complete stays for the next call. Stops after a failure. A Lengths record is no event:
    // see takeLengths().
    void take(ReceiveBuffer& received, const Events& events);

    // The line lengths when the record at the front of `received` is a complete Lengths
    // record, which is then removed; none otherwise.
    static std::optional<std::vector<qint64>> takeLengths(ReceiveBuffer& received);

private:
    std::unique_ptr<qint16[]> samples_;
    size_t samplesRoom_ = 0;
};

} // namespace gravar::runstream
