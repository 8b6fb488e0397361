#include "posix/filedescriptor.h"

#include <cerrno>
#include <unistd.h>

namespace posix {

void FileDescriptor::reset(int fd)
{
    if (fd_ >= 0) {
        const int savedErrno = errno;
        // Not retried on EINTR: Linux frees the descriptor before close returns, whatever it
        // says, and a retry could close one that another thread has just been given (close(2)).
        ::close(fd_);
        errno = savedErrno;
    }
    fd_ = fd;
}

} // namespace posix
