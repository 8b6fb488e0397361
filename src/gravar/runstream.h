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
// 32-bit header in the machine's own byte order, then what it announces.
//   header > 0: that many 16-bit samples follow, the next sound of the current line;
//   header = 0: the current line has ended (empty lines too, so the lines can be counted);
//   header < 0: the run failed; -header bytes of UTF-8 text follow, saying why.
namespace gravar::runstream {

// The worker's side. Buffers what it is given and writes it in large blocks.
class Writer {
public:
    explicit Writer(posix::FileDescriptor pipe);

    // Each throws std::system_error when the pipe cannot be written (the reader is gone).
    void samples(std::span<const qint16> samples);
    void lineEnd();
    void failure(const QString& reason);
    void flush();

private:
    void put(const void* data, size_t size);

    posix::FileDescriptor pipe_;
    std::vector<char> buffer_;
    std::optional<size_t> openRecord_; // where the header of sound still growing is
};

// The reading side: takes complete records off the front of what came through the pipe.
class Reader {
public:
    struct Events {
        std::function<void(std::span<const qint16>)> samples;
        std::function<void()> lineEnd;
        std::function<void(const QString&)> failure;
    };

    // Hands each complete record in `received` to its event and removes it; a record not yet
    // complete stays for the next call. Stops after a failure.
    void take(ReceiveBuffer& received, const Events& events);

private:
    std::unique_ptr<qint16[]> samples_;
    size_t samplesRoom_ = 0;
};

} // namespace gravar::runstream
