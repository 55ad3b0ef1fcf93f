#pragma once
// Opening only regular files: a named pipe would hold the open until its other end appears, and a
// device would read or take writes without end. The open itself does not wait; the check is made
// on what was opened, so a file swapped in between is caught too.
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace port {

// The descriptor of path opened with flags (O_CLOEXEC and a non-blocking open are added), or -1
// when it cannot be opened or is not a regular file; info receives what was opened. The
// descriptor blocks as usual once returned.
inline int openRegularFile(const std::string& path, int flags, mode_t mode, struct stat& info)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace port
