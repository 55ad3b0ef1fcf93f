#pragma once
// Readers open only regular files: a named pipe or a device would block the open or the read for
// ever. Header-only, so that the scanner can be built on its own.
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/port/regular_file.h"

namespace terrakit {

// The descriptor of a regular file opened for reading, or -1; size receives the file's size.
inline int openRegularFile(const std::string& path, size_t& size)
{
    // The check comes first as well, so that nothing but a regular file is ever opened.
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    const int fd = port::openRegularFile(path, O_RDONLY, 0, info);
    if (fd >= 0)
        size = static_cast<size_t>(info.st_size);
    return fd;
}

// Reads up to size bytes into bytes and closes the descriptor: the number of bytes read, short
// when the file ended early or a read failed.
inline size_t readAndClose(int fd, char* bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    return done;
}

} // namespace terrakit
