#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/CsvNumber.h"

namespace files {

// A text file written through a buffer of its own: create (or truncate), append text and
// numbers, close. Every failure to create, write or close throws FileError naming the
// file and the system's reason, so an export never counts a file as written that is not;
// what was written before the failure stays in the file. Not copyable.
class TextFileWriter {
public:
    explicit TextFileWriter(const std::string& path);
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    void Write(std::string_view text) {
        if (text.size() > kBufferBytes - used_)
            Flush();
        if (text.size() > kBufferBytes) {
            WriteOut(text.data(), text.size());
            return;
        }
        text.copy(buffer_ + used_, text.size());
        used_ += text.size();
    }
    void Write(char c) {
        if (used_ == kBufferBytes)
            Flush();
        buffer_[used_++] = c;
    }
    // A number in the exports' general form (CsvNumber.h).
    void WriteNumber(double value) {
        Reserve(kGeneralNumberMaxChars);
        used_ = static_cast<std::size_t>(GeneralNumber(value, buffer_ + used_) - buffer_);
    }
    // A number as printf("%.15g") writes it (CsvNumber.h).
    void WritePrintfGeneral(double value) {
        Reserve(kPrintfGeneralMaxChars);
        used_ = static_cast<std::size_t>(PrintfGeneral(value, buffer_ + used_) - buffer_);
    }
    void WriteInteger(std::uint64_t value);
    // Ends a line with CR LF.
    void EndLine() { Write(std::string_view("\r\n")); }

    // Writes what is buffered and closes the file; throws FileError when either fails.
    void Close();

    const std::string& Path() const { return path_; }

private:
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    void Reserve(std::size_t bytes) {
        if (kBufferBytes - used_ < bytes)
            Flush();
    }
    void Flush();
    void WriteOut(const char* data, std::size_t size);

    std::string path_;
    int fd_ = -1;
    std::size_t used_ = 0;
    char* buffer_;
};

} // namespace files
