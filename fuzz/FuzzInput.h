#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// What every fuzz target shares: reading its input front to back, and files in memory
// that the program's readers open by path.
namespace fuzz {

// The fuzzer's bytes, taken front to back. Past the end every read gives zeros, so a
// target reads what it needs without counting; Empty() tells when to stop a loop.
class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }
    std::size_t Remaining() const { return Empty() ? 0 : size_ - pos_; }

    std::uint8_t Byte();
    std::uint16_t U16(); // little-endian
    std::uint32_t U32();
    // A number from 0 to limit - 1 (0 when limit is 0).
    std::uint32_t Below(std::uint32_t limit) { return limit == 0 ? 0 : U32() % limit; }
    bool Bit() { return (Byte() & 1) != 0; }
    // Up to n bytes (fewer at the end).
    std::span<const std::uint8_t> Take(std::size_t n);
    std::span<const std::uint8_t> Rest() { return Take(Remaining()); }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A file that lives in memory (memfd), reachable by a path the readers open like any
// other (/proc/self/fd/N). Sparse: a large file of zeros costs nothing until written.
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    // The file holds exactly these bytes.
    void Assign(std::span<const std::uint8_t> bytes);
    // Empties the file, then makes it `length` zero bytes long.
    void Reset(std::size_t length);
    // Writes the bytes at `offset`, cut at the file's length.
    void Write(std::size_t offset, std::span<const std::uint8_t> bytes);
    std::size_t Length() const { return length_; }
    const std::string &Path() const { return path_; }

private:
    int fd_ = -1;
    std::size_t length_ = 0;
    std::string path_;
};

// Builds a file image from a compact description, so that files of megabytes can be
// fuzzed with inputs of kilobytes: a 32-bit length (held below maxLength), then pieces
// of 32-bit offset, 16-bit length and that many bytes, written over zeros. The seed
// generator (make_seeds.cpp) writes real files in this form.
void BuildSparseImage(Input &in, MemoryFile &file, std::size_t maxLength);

// A folder of its own in /tmp for files that are written by rename (settings), removed
// when the process ends.
const std::string &ScratchFolder();

} // namespace fuzz

// The entry point of every target; libFuzzer or the regression replay calls it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
