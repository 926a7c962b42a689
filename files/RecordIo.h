#pragma once
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace files {

// A file that could not be created, opened, read, written or closed. The message names
// the file and gives the system's reason, or "Read beyond end of file" for a file too
// short to hold the record asked for.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file ends before the record asked for: it holds `bytes`, the record needs `needed`
// (from the start of the file).
class ShortFileError : public FileError {
public:
    ShortFileError(const std::string& message, std::size_t bytes, std::size_t needed)
        : FileError(message), bytes(bytes), needed(needed)
    {
    }
    std::size_t bytes;
    std::size_t needed;
};

// Files are typed records with no header: packed structs written and read byte for byte.
// The byte-level forms below take a description of the record for the short-file
// message ("a measurement"); the templates take the record's type.

// A piece of memory to write, or to read into: files that are several records or
// fields one after another move in one system call from or into where each lives.
struct WritePart {
    const void* data;
    std::size_t size;
};
struct ReadPart {
    void* data;
    std::size_t size;
};

// Creates or truncates `path` (append: adds at its end) and writes `parts` one after
// another, in one write where the system takes it all. Throws FileError.
void WriteParts(const std::string& path, std::span<const WritePart> parts, bool append = false);

// Reads `parts` one after another from byte `offset` of `path`, straight into where they
// live: after a failed or short read they may hold part of the file. Throws FileError.
void ReadPartsInPlace(const std::string& path, std::span<const ReadPart> parts, std::size_t offset,
                      std::string_view what);

// Creates or truncates `path` (append: adds at its end, creating it when missing) and
// writes `size` bytes in one write. Throws FileError.
void WriteBytes(const std::string& path, const void* data, std::size_t size, bool append = false);

// Reads `size` bytes at byte `offset` of `path` into `data`. They are read into a
// scratch copy and land in `data` only after a complete read, so a missing, unreadable
// or short file leaves `data` exactly as it was. Throws FileError.
void ReadBytes(const std::string& path, void* data, std::size_t size, std::size_t offset,
               std::string_view what);

// The same without the scratch copy, for records too large to copy twice: reads straight
// into `data`, which holds part of the file after a failed or short read.
void ReadBytesInPlace(const std::string& path, void* data, std::size_t size, std::size_t offset,
                      std::string_view what);

// The size of `path` in bytes. Throws FileError.
std::size_t FileSize(const std::string& path);

template <class T>
concept FileRecord = std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>;

// A file of one record.
template <FileRecord T>
void WriteRecord(const std::string& path, const T& record)
{
    WriteBytes(path, &record, sizeof record);
}

// Record number `index` (0 the first); a longer file's remaining bytes are ignored.
template <FileRecord T>
void ReadRecord(const std::string& path, T& record, std::string_view what, std::size_t index = 0)
{
    ReadBytes(path, &record, sizeof record, index * sizeof record, what);
}

// A file of records one after another (the recorder's blocks).
template <FileRecord T>
void AppendRecord(const std::string& path, const T& record)
{
    WriteBytes(path, &record, sizeof record, true);
}

// How many whole records of T the file holds.
template <FileRecord T>
std::size_t RecordCount(const std::string& path)
{
    return FileSize(path) / sizeof(T);
}

} // namespace files
