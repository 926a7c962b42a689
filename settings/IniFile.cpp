/*
 * Reads a settings file into a vector of lines, remembering a leading byte-order mark and whether
 * CRLF line ends occur. Every lookup scans those lines again through Find, which gives the section
 * header, the first matching key and the end of the section. Writes change the lines in memory and
 * then Save rewrites the whole file through a temporary file renamed over it. StrToInt is the
 * integer parser behind ReadInteger.
 */
#include "settings/IniFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace settings {

namespace fs = std::filesystem;

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

// Only spaces and tabs are removed; a line of nothing but blanks gives an empty string.
std::string Trim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Only ASCII letters are folded, so " Port" matches "PORT", while bytes of 0x80 and up must match
// exactly.
bool SameName(const std::string& a, const std::string& b)
{
    const std::string x = Trim(a), y = Trim(b);
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(x[i]), d = static_cast<unsigned char>(y[i]);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        if (d >= 'A' && d <= 'Z')
            d = static_cast<unsigned char>(d - 'A' + 'a');
        if (c != d)
            return false;
    }
    return true;
}

bool IsComment(const std::string& trimmed)
{
    return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#');
}

// The name of a section header line, or false when the line is none.
bool SectionName(const std::string& line, std::string& name)
{
    // The header needs '[' first and a ']' somewhere after it; text after ']' is ignored, so
    // "[Port] ; x" gives "Port", and "[]" gives an empty name.
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    const std::size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = t.substr(1, close - 1);
    return true;
}

// Key and raw value of a key line, or false when the line is none.
bool KeyLine(const std::string& line, std::string& key, std::string& value)
{
    const std::string t = Trim(line);
    // A line starting with '[' is never a key, even without ']'. The split is at the first '=', so
    // "a = b=c" gives key "a " and value " b=c".
    if (t.empty() || IsComment(t) || t.front() == '[')
        return false;
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = t.substr(0, eq);
    value = t.substr(eq + 1);
    return true;
}

std::string Unquote(const std::string& raw)
{
    const std::string v = Trim(raw);
    // Only one outer pair of quotes is removed; a single '"' stays as part of the value.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return v.substr(1, v.size() - 2);
    return v;
}

// A value as it is written: line breaks become blanks (a value must stay on its
// line, or it could start a section of its own), and a value that would lose
// something when read back is quoted.
std::string Quote(std::string value)
{
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    const bool edges = !value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                                          value.back() == ' ' || value.back() == '\t');
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    // A value already in quotes gets another pair, so reading back strips only the added pair: the
    // value "a" (with its quotes) is written as ""a"" and returns as "a".
    return edges || quoted ? "\"" + value + "\"" : value;
}

std::string CleanName(const std::string& name)
{
    std::string n = Trim(name);
    // These characters would turn a name into a header or split it at '=', so "a=b" is written as
    // the key "a_b".
    for (char& c : n)
        if (c == '\r' || c == '\n' || c == '=' || c == '[' || c == ']')
            c = '_';
    return n;
}

} // namespace

std::int32_t StrToInt(const std::string& text)
{
    const std::string t = Trim(text);
    std::int32_t value = 0;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // std::from_chars takes a '-' but not a '+', so a leading '+' is skipped here; an out-of-range
    // value fails with an error code and is raised.
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (t.empty() || ec != std::errc() || end != last)
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

IniFile::IniFile(std::string path, std::string defaults) : path_(std::move(path))
{
    std::error_code ec;
    // The error_code overload treats a failed check as a missing file. path_ stays the target even
    // when the defaults are loaded, so the first Save writes the user's file.
    if (fs::exists(path_, ec))
        Load(path_);
    else if (!defaults.empty() && fs::exists(defaults, ec))
        Load(defaults);
}

void IniFile::Load(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // The mark is removed so that the first line can be read as a header; Save writes it back.
    if (text.compare(0, 3, kBom) == 0) {
        bom_ = true;
        text.erase(0, 3);
    }
    // A single CRLF anywhere makes Save end every line with CRLF.
    crlf_ = text.find("\r\n") != std::string::npos;
    std::size_t pos = 0;
    // A final newline adds no empty line: "a\n" gives ["a"], while "a\n\n" gives ["a", ""].
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines_.push_back(std::move(line));
        pos = end + 1;
    }
}

IniFile::Found IniFile::Find(const std::string& section, const std::string& key) const
{
    Found f;
    std::string name, k, v;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (SectionName(lines_[i], name)) {
            // The scan stops at the header after the matched section, so a later section of the
            // same name is never looked at.
            if (f.section != npos)
                break;
            if (SameName(name, section))
                f.section = i;
            continue;
        }
        // Lines before any header are never keys; an empty key looks only for the section.
        if (f.section != npos && f.key == npos && !key.empty() && KeyLine(lines_[i], k, v) && SameName(k, key))
            f.key = i;
    }
    if (f.section != npos) {
        f.end = f.section + 1;
        while (f.end < lines_.size() && !SectionName(lines_[f.end], name))
            ++f.end;
    }
    return f;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const
{
    const Found f = Find(section, key);
    std::string k, v;
    if (f.key == npos || !KeyLine(lines_[f.key], k, v))
        return defaultValue;
    return Unquote(v);
}

std::int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                                  std::int32_t defaultValue) const
{
    // ValueExists comes first, so a missing key gives the default while an empty value raises
    // EConvertError.
    if (!ValueExists(section, key))
        return defaultValue;
    return StrToInt(ReadString(section, key, {}));
}

bool IniFile::SectionExists(const std::string& section) const
{
    return Find(section, {}).section != npos;
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return Find(section, key).key != npos;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    const Found f = Find(section, key);
    std::string k, v;
    if (f.key != npos && KeyLine(lines_[f.key], k, v)) {
        // The key keeps its written spelling without the blanks around it; only the value changes.
        lines_[f.key] = Trim(k) + "=" + Quote(value);
    } else if (f.section != npos) {
        // After the section's last line that is not blank.
        std::size_t at = f.end;
        // Example: header at 0, keys at 1 and 2, a blank at 3, next header at 4. end is 4, at
        // steps back to 3, and the new key goes to 3, keeping the blank before the next section.
        while (at > f.section + 1 && Trim(lines_[at - 1]).empty())
            --at;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), CleanName(key) + "=" + Quote(value));
    } else {
        // A new section goes at the end of the file, after a blank line unless the file is empty
        // or already ends with a blank.
        if (!lines_.empty() && !Trim(lines_.back()).empty())
            lines_.push_back({});
        // Built piece by piece: GCC 12 wrongly warns about "[" + std::string at -O3.
        std::string header = "[";
        header += CleanName(section);
        header += ']';
        lines_.push_back(std::move(header));
        lines_.push_back(CleanName(key) + "=" + Quote(value));
    }
    // lines_ has already changed when Save raises, so later reads return the new value although
    // the file did not take it.
    Save();
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::Save() const
{
    const fs::path target(path_);
    std::error_code ec;
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);
    // The process id keeps two processes from sharing one temporary file, which sits beside the
    // target so that rename stays in one folder.
    const std::string temp = path_ + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (bom_)
            out << kBom;
        const char* eol = crlf_ ? "\r\n" : "\n";
        for (const std::string& line : lines_)
            out << line << eol;
        out.flush();
        // The flush puts buffered errors on the stream before the check; errno is saved before
        // remove can change it.
        if (!out) {
            const int err = errno;
            fs::remove(temp, ec);
            throw EIniWriteError("Cannot write " + path_ + ": " + std::strerror(err));
        }
    }
    // On POSIX, rename replaces the existing file in one step, so a reader sees either the old
    // file or the new one.
    if (std::rename(temp.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        fs::remove(temp, ec);
        throw EIniWriteError("Cannot write " + path_ + ": " + std::strerror(err));
    }
}

} // namespace settings
