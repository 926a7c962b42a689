#pragma once
#include <cerrno>
#include <cstddef>

#include <unistd.h>

namespace analyzer::trend {

// pread and pwrite that go on until all `n` bytes are through; false when the file ends
// first or a call fails (errno then says why).
inline bool ReadFullyAt(int fd, void* to, std::size_t n, off_t at)
{
    char* p = static_cast<char*>(to);
    while (n > 0) {
        const ssize_t r = pread(fd, p, n, at);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r, n -= static_cast<std::size_t>(r), at += r;
    }
    return true;
}

inline bool WriteFullyAt(int fd, const void* from, std::size_t n, off_t at)
{
    const char* p = static_cast<const char*>(from);
    while (n > 0) {
        const ssize_t w = pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w, n -= static_cast<std::size_t>(w), at += w;
    }
    return true;
}

} // namespace analyzer::trend
