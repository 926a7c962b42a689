#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace settings {

// Raised when a value that should be a whole number is not one. The text is
// "'<value>' is not a valid integer value", as the program shows it.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when a settings file cannot be written.
class EIniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A settings file of sections ("[Name]") and keys ("Key=Value"), UTF-8, a leading
// byte-order mark tolerated and kept.
//
// Reading:
// - Section and key names match without regard to (ASCII) case, and blanks around
//   them do not count, in the file and in the name asked for: "Start_Recording "
//   finds the key written "Start_Recording". Files are written without such blanks.
// - A missing file, section or key gives the caller's default. Where a name occurs
//   twice, the first one counts.
// - Values lose the blanks and tabs around them; a value in double quotes keeps its
//   inner text as it stands (so a value can keep blanks at its ends).
// - Lines starting with ';' or '#' are comments.
//
// Writing creates the file, section or key when missing and replaces the value in
// place, keeping every other line, comment and the order of keys. Each write goes
// to the file at once (through a temporary file renamed into place, so a failed
// write leaves the old file whole) and creates the file's folder when needed.
class IniFile {
public:
    // path: the file read and written. defaults: a file read instead while `path`
    // does not exist yet (the shipped settings); the first write copies its lines.
    explicit IniFile(std::string path, std::string defaults = {});

    const std::string& FileName() const { return path_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // The key's value as a whole number; the default when the key is missing.
    // Raises EConvertError when the value is not a whole number (an empty value too).
    std::int32_t ReadInteger(const std::string& section, const std::string& key,
                             std::int32_t defaultValue) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;

    // Raise EIniWriteError when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);

private:
    struct Found {
        std::size_t section = npos; // line of the section header
        std::size_t end = 0;        // first line after the section
        std::size_t key = npos;     // line of the key
    };
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    void Load(const std::string& file);
    Found Find(const std::string& section, const std::string& key) const;
    void Save() const;

    std::string path_;
    std::vector<std::string> lines_;
    bool bom_ = false;
    bool crlf_ = false;
};

// Decimal text to a whole number: optional sign, digits, blanks around allowed,
// within the 32-bit range. Raises EConvertError otherwise.
std::int32_t StrToInt(const std::string& text);

} // namespace settings
