#include "fileoutput.h"

#include <QFileDevice>

#include <cstring>

namespace gravar {

namespace {

constexpr qsizetype BufferBytes = qsizetype(1) << 20;
// The file is written in whole pages of the system's cache while it grows: a write that ends
// inside a page leaves it to the next write, which must wait while that page is being written
// to the disk (where the disk wants pages kept still meanwhile). An export writes faster than
// the disk takes it, so such waits held the program up many times a second, and its workers
// with it (measured: 90 waits in a 12 s export, and 18% of two processors left idle).
constexpr qint64 PageBytes = 4096;

} // namespace

FileOutput::FileOutput(QFileDevice& device)
    : device_(device)
    , pending_(BufferBytes)
{
}

bool FileOutput::write(const char* bytes, qint64 count)
{
    if (pending_.size() + count > BufferBytes && !flushWholePages())
        return false;
    if (pending_.size() + count > BufferBytes && !flush())
        return false;
    if (count >= BufferBytes)
        return writeThrough(bytes, count);
    std::memcpy(pending_.room(count).data(), bytes, size_t(count));
    pending_.added(count);
    return true;
}

bool FileOutput::flush()
{
    const bool written = writeThrough(pending_.data().data(), pending_.size());
    pending_.clear();
    return written;
}

// Writes what is pending up to the last page boundary of the file, and keeps the rest.
bool FileOutput::flushWholePages()
{
    const qint64 end = device_.pos() + pending_.size();
    const qint64 whole = pending_.size() - end % PageBytes;
    if (whole <= 0)
        return failure_.isEmpty();
    const bool written = writeThrough(pending_.data().data(), whole);
    pending_.take(whole);
    return written;
}

// A write that takes only part of the bytes is tried again with the rest: the call that then
// fails says why (Qt gives no reason for the short one).
bool FileOutput::writeThrough(const char* bytes, qint64 count)
{
    for (qint64 written = 0; written < count;) {
        const qint64 taken = device_.write(bytes + written, count - written);
        if (taken <= 0) {
            if (failure_.isEmpty())
                failure_ = device_.errorString();
            return false;
        }
        written += taken;
    }
    return failure_.isEmpty();
}

bool FileOutput::seek(qint64 position)
{
    if (!flush())
        return false;
    if (device_.seek(position))
        return true;
    if (failure_.isEmpty())
        failure_ = device_.errorString();
    return false;
}

qint64 FileOutput::position() const
{
    return device_.pos() + pending_.size();
}

qint64 FileOutput::size()
{
    flush();
    return device_.size();
}

qint64 FileOutput::read(char* into, qint64 count)
{
    if (!flush())
        return 0;
    return std::max<qint64>(0, device_.read(into, count));
}

} // namespace gravar
