/*
 * Gives fuzz targets their input and the files they read. Input reads the fuzzer's bytes in order
 * and returns zeros once they run out. MemoryFile is a memfd whose /proc path a reader can open,
 * and BuildSparseImage fills one from an Input. ScratchFolder is one temporary folder per process.
 */
#include "fuzz/FuzzInput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

std::uint8_t Input::Byte() {
    return Empty() ? 0 : data_[pos_++];
}

std::uint16_t Input::U16() {
    const std::uint16_t lo = Byte();
    // lo is read in its own statement, so the first byte is always the low one; calling Byte twice
    // in one expression would leave their order unspecified.
    return static_cast<std::uint16_t>(lo | Byte() << 8);
}

std::uint32_t Input::U32() {
    // For the bytes 01 02 03 04 the result is 0x04030201.
    const std::uint32_t lo = U16();
    return lo | static_cast<std::uint32_t>(U16()) << 16;
}

std::span<const std::uint8_t> Input::Take(std::size_t n) {
    const std::size_t k = std::min(n, Remaining());
    // The span points into the fuzzer's buffer and is valid only as long as that buffer is.
    const std::span<const std::uint8_t> out(data_ + pos_, k);
    pos_ += k;
    return out;
}

namespace {

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "fuzz: %s: %s\n", what, std::strerror(errno));
    std::abort();
}

void WriteAll(int fd, std::size_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail("writing the memory file");
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

MemoryFile::MemoryFile() {
    fd_ = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd_ < 0)
        Fail("memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
    close(fd_);
}

void MemoryFile::Reset(std::size_t length) {
    // Truncating to zero first discards old contents, so the new length holds only zeros.
    if (ftruncate(fd_, 0) != 0 || ftruncate(fd_, static_cast<off_t>(length)) != 0)
        Fail("sizing the memory file");
    length_ = length;
}

void MemoryFile::Assign(std::span<const std::uint8_t> bytes) {
    Reset(bytes.size());
    WriteAll(fd_, 0, bytes);
}

void MemoryFile::Write(std::size_t offset, std::span<const std::uint8_t> bytes) {
    if (offset >= length_)
        return;
    // Bytes are clipped at length_, so a piece never grows the file; an offset at or past the end
    // writes nothing.
    WriteAll(fd_, offset, bytes.first(std::min(bytes.size(), length_ - offset)));
}

void BuildSparseImage(Input &in, MemoryFile &file, std::size_t maxLength) {
    // A maxLength of 0 gives an empty file and avoids a modulo by zero. When the input ends inside
    // a piece, the missing fields read as zero and Take returns fewer bytes: offset 10 and length
    // 5 with 3 bytes left writes those 3 at 10.
    file.Reset(maxLength == 0 ? 0 : in.U32() % maxLength);
    while (!in.Empty()) {
        const std::size_t offset = in.U32();
        const std::size_t length = in.U16();
        file.Write(offset, in.Take(length));
    }
}

namespace {

struct Scratch {
    std::string path;
    Scratch() {
        char pattern[] = "/tmp/pa-fuzz-XXXXXX";
        if (!mkdtemp(pattern))
            Fail("mkdtemp");
        path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

const std::string &ScratchFolder() {
    // Created on the first call; its destructor removes the folder at normal process exit.
    static const Scratch scratch;
    return scratch.path;
}

} // namespace fuzz
