#pragma once

#include <utility>

namespace posix {

// An open file descriptor, closed when this goes: the one owner of a descriptor in the
// program. -1 is none.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    ~FileDescriptor() { close(); }
    FileDescriptor(FileDescriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.fd_, -1));
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    explicit operator bool() const { return isOpen(); }

    // Closes the descriptor held, if any, and holds fd instead. errno is kept as it was, so
    // that a failure's reason survives the descriptor's closing.
    void reset(int fd = -1);
    void close() { reset(); }
    // The descriptor, no longer this one's to close.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

} // namespace posix
