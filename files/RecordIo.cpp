/*
 * Moves packed records between memory and files with POSIX calls. Writes gather several pieces
 * with writev, and reads scatter them with preadv at an explicit offset. Both loop until every
 * byte has moved, with Skip dropping what a partial call already handled. Each failure becomes a
 * FileError that names the quoted path and gives the system's reason, and a file that ends early
 * becomes a ShortFileError. FileDescriptor closes the file on every exit, while the write path
 * closes it itself to catch a late error.
 */
#include "files/RecordIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace files {

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

[[noreturn]] void ThrowSystemError(const char* what, const std::string& path, int error)
{
    throw FileError(std::string(what) + " " + Quoted(path) + ": " + std::strerror(error));
}

// Closes the descriptor on the way out unless it was closed (and checked) already.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; false with errno set when the system reports a failure.
    bool close()
    {
        const int fd = fd_;
        // fd_ is cleared before the call, so the destructor never closes the descriptor a second
        // time, even when this close fails.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

} // namespace

namespace {

// How many bytes `parts` hold together.
std::size_t TotalSize(std::span<const iovec> parts)
{
    std::size_t total = 0;
    for (const iovec& part : parts)
        total += part.iov_len;
    return total;
}

// Drops the first `done` bytes of `parts`, which keeps only what is still to move.
void Skip(std::vector<iovec>& parts, std::size_t done)
{
    auto it = parts.begin();
    // With parts of 8 and 100 bytes and done 10, the first part is dropped and done becomes 2, so
    // the second part starts 2 bytes in with 98 left; with done 8 the first part is erased and the
    // second stays whole.
    while (it != parts.end() && done >= it->iov_len)
        done -= (it++)->iov_len;
    parts.erase(parts.begin(), it);
    if (!parts.empty()) {
        parts.front().iov_base = static_cast<char*>(parts.front().iov_base) + done;
        parts.front().iov_len -= done;
    }
}

int IoCount(const std::vector<iovec>& parts)
{
    // One call takes at most IOV_MAX parts; the rest move in later passes of the caller's loop.
    return static_cast<int>(std::min<std::size_t>(parts.size(), IOV_MAX));
}

} // namespace

void WriteParts(const std::string& path, std::span<const WritePart> parts, bool append)
{
    // O_TRUNC empties an existing file first, while O_APPEND puts every write at its end; the 0666
    // mode is narrowed by the process umask.
    const int mode = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    FileDescriptor file(::open(path.c_str(), mode, 0666));
    if (file.get() < 0)
        ThrowSystemError("Cannot create", path, errno);
    std::vector<iovec> left;
    for (const WritePart& part : parts)
        left.push_back({const_cast<void*>(part.data), part.size});
    while (!left.empty()) {
        const ssize_t n = ::writev(file.get(), left.data(), IoCount(left));
        if (n < 0) {
            // A call interrupted by a signal before moving any data is repeated.
            if (errno == EINTR)
                continue;
            ThrowSystemError("Cannot write", path, errno);
        }
        // writev may take fewer bytes than asked, and Skip keeps the rest for the next pass.
        Skip(left, static_cast<std::size_t>(n));
    }
    // A full disk or a network file system may report the failure only here.
    if (!file.close())
        ThrowSystemError("Cannot write", path, errno);
}

void WriteBytes(const std::string& path, const void* data, std::size_t size, bool append)
{
    const WritePart part{data, size};
    WriteParts(path, {&part, 1}, append);
}

void ReadPartsInPlace(const std::string& path, std::span<const ReadPart> parts, std::size_t offset,
                      std::string_view what)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        ThrowSystemError("Cannot open", path, errno);
    std::vector<iovec> left;
    for (const ReadPart& part : parts)
        left.push_back({part.data, part.size});
    const std::size_t size = TotalSize(left);
    std::size_t done = 0;
    while (!left.empty()) {
        // The offset is given on every call, so the file position is never relied on; done counts
        // what earlier passes read.
        const ssize_t n = ::preadv(file.get(), left.data(), IoCount(left), static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowSystemError("Cannot read", path, errno);
        }
        // Zero bytes means the file has ended: with offset 0, a 7676-byte record and a 5000-byte
        // file, done reaches 5000, and the error reports 5000 held and 7676 needed.
        if (n == 0)
            throw ShortFileError("Read beyond end of file: " + Quoted(path) + " holds " +
                                     std::to_string(offset + done) + " bytes, " + std::string(what) +
                                     " " + std::to_string(size),
                                 offset + done, offset + size);
        done += static_cast<std::size_t>(n);
        Skip(left, static_cast<std::size_t>(n));
    }
}

void ReadBytesInPlace(const std::string& path, void* data, std::size_t size, std::size_t offset,
                      std::string_view what)
{
    const ReadPart part{data, size};
    ReadPartsInPlace(path, {&part, 1}, offset, what);
}

void ReadBytes(const std::string& path, void* data, std::size_t size, std::size_t offset,
               std::string_view what)
{
    // Not zeroed first: every byte is read over before it is used.
    auto scratch = std::make_unique_for_overwrite<unsigned char[]>(size);
    ReadBytesInPlace(path, scratch.get(), size, offset, what);
    std::memcpy(data, scratch.get(), size);
}

std::size_t FileSize(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        ThrowSystemError("Cannot open", path, errno);
    // A failed stat is reported as "Cannot open", the same as a failed open.
    return static_cast<std::size_t>(st.st_size);
}

} // namespace files
