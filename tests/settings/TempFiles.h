/*
 * Helpers for the settings tests: TempDir creates a unique folder under the system temp directory
 * and deletes it with its contents on destruction, and ReadFile and WriteFile read and write whole
 * files as raw bytes.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace settings_test {

namespace fs = std::filesystem;

// A temporary folder for one test.
struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string templ = (fs::temp_directory_path() / "pa-settings-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so it needs this writable copy of the template.
        path = mkdtemp(templ.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path, ec);
    }
};

inline std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const fs::path& p, const std::string& text)
{
    // Creates missing parent folders so that nested paths can be written directly.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

} // namespace settings_test
