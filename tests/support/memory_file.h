#pragma once

// Files in memory, for tests and fuzz targets that run a pass over file
// descriptors without touching a disk.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

// A file in memory holding bytes, open at its start. Aborts when the system
// cannot make one: no test can go on then.
inline int memory_file(std::string_view bytes)
{
    const int fd = memfd_create("memory_file", MFD_CLOEXEC);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    return fd;
}

// Everything the file open as fd holds, wherever its offset stands.
inline std::string contents_of(int fd)
{
    std::string bytes;
    char buffer[1 << 16];
    ssize_t n = 0;
    for (off_t at = 0; (n = pread(fd, buffer, sizeof buffer, at)) > 0; at += n)
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}
