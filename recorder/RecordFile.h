#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "recorder/Records.h"

namespace recorder {

// A record file could not be created, read or written. The text says which file and why.
class RecordFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills the 100-byte field with blanks, then copies the text's bytes (at most 100).
void PadName(const std::string& text, char (&field)[kNameField]);
// The field as text, trimmed at both ends of blanks and control characters.
std::string FieldToString(const char (&field)[kNameField]);

// The name, with ".kqb" appended unless it ends in one of the seven spellings (".kqb",
// ".KQB", ".Kqb", ".KQb", ".kQB", ".kqB", ".KqB").
std::string WithRecordExtension(const std::string& name);

// The writer of the live recording: one block buffer whose names and sample step
// are set when the file is made, and whose values, times and count are refilled
// from the recording before each write. The file stays open while attached.
class RecordWriter {
public:
    RecordWriter();
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Clears the buffer and sets the names and the sample step index.
    void Prepare(const std::array<std::string, kChannels>& placeNames,
                 const std::array<std::string, kChannels>& unitNames, std::uint8_t sampleStepIndex);
    // Creates (truncates) the file and keeps it attached. Raises RecordFileError when
    // it cannot be created.
    void Create(const std::string& path);
    // Writes the buffer as block 0. Raises RecordFileError on failure.
    void WriteFirstBlock();
    // Brings the file up to date with the recording's `count` samples: every block
    // from the last one on disk up to the one holding sample `count` is written
    // complete, each with Count = count, so block i is at position i however many
    // blocks were crossed since the previous save. Raises RecordFileError on failure.
    void Save(const RecordControlType& recording, std::int32_t count);
    // Flushes what was written to the disk (at the end of a recording).
    void Sync();
    void Close();

    bool attached() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    const RecordBlockType& buffer() const { return *block_; }

private:
    void WriteFrom(const RecordControlType& recording, int block, std::int32_t count);
    void WriteBlock(int block);

    std::unique_ptr<RecordBlockType> block_;
    int fd_ = -1;
    int blocks_ = 0; // whole blocks in the file
    std::string path_;
};

// What reading a record file gave.
struct OpenResult {
    int blocksInFile = 0; // whole blocks the file holds
    int blocksRead = 0;   // at most kMaxBlocks
    bool truncated() const { return blocksRead < blocksInFile; }
};

// Reads the file's blocks into `into` (samples r x 1000 + j), up to the capacity of its
// arrays; takes the names and LastIndex from the last block read (LastIndex kept
// within the samples read) and sets Active. Earlier contents past the file's end stay.
// Raises RecordFileError when the file cannot be opened or read.
OpenResult ReadRecordFile(const std::string& path, RecordControlType& into);

} // namespace recorder
