#include "files/TextFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "files/RecordIo.h"

namespace files {

namespace {
[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
    throw FileError(std::string(what) + " \"" + path + "\": " + std::strerror(error));
}
} // namespace

TextFileWriter::TextFileWriter(const std::string& path)
    : path_(path), buffer_(new char[kBufferBytes]) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        const int error = errno;
        delete[] buffer_;
        Fail("Cannot create", path, error);
    }
}

TextFileWriter::~TextFileWriter() {
    // Reached without Close() only on the way out of a failure: the lines written so
    // far stay in the file, and the failure already on its way is the one reported.
    if (fd_ >= 0) {
        try {
            Flush();
        } catch (const FileError&) {
        }
        ::close(fd_);
    }
    delete[] buffer_;
}

void TextFileWriter::WriteInteger(std::uint64_t value) {
    Reserve(20);
    used_ = static_cast<std::size_t>(
        std::to_chars(buffer_ + used_, buffer_ + kBufferBytes, value).ptr - buffer_);
}

void TextFileWriter::WriteOut(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("Cannot write", path_, errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void TextFileWriter::Flush() {
    const std::size_t size = used_;
    used_ = 0;
    WriteOut(buffer_, size);
}

void TextFileWriter::Close() {
    Flush();
    const int fd = fd_;
    fd_ = -1;
    // A full disk or a network file system may report the failure only here.
    if (::close(fd) != 0)
        Fail("Cannot write", path_, errno);
}

} // namespace files
