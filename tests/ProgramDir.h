#pragma once
#include <cstdlib>
#include <filesystem>

namespace test_support {

// Where the programs under test are: $PA_BIN_DIR, else beside the running test
// (the build puts programs and tests in one <build>/bin).
inline std::filesystem::path BinDir()
{
    if (const char* dir = std::getenv("PA_BIN_DIR"); dir && *dir)
        return dir;
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

} // namespace test_support
