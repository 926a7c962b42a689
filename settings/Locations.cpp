#include "settings/Locations.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace settings {

namespace fs = std::filesystem;

namespace {

bool IsFile(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool IsDirectory(const fs::path& p)
{
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

} // namespace

std::string ProgramDirectory()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec).string() : exe.parent_path().string();
}

LocationInputs LocationInputs::FromEnvironment()
{
    LocationInputs in;
    in.programDir = ProgramDirectory();
    in.programDirWritable = access(in.programDir.c_str(), W_OK) == 0;
    in.xdgConfigHome = Env("XDG_CONFIG_HOME");
    in.home = Env("HOME");
#ifdef PA_INSTALL_DATA_DIR
    in.installedShareDir = PA_INSTALL_DATA_DIR;
#endif
    return in;
}

Locations FindLocations(const LocationInputs& in)
{
    Locations loc;
    const fs::path program(in.programDir);
    std::vector<fs::path> shares{program.parent_path() / "share" / "power-analyzer"};
    if (!in.installedShareDir.empty())
        shares.emplace_back(in.installedShareDir);

    const fs::path beside = program / kSettingsFileName;
    if (in.programDirWritable) {
        loc.settingsFile = beside.string();
    } else {
        // Only an absolute $XDG_CONFIG_HOME counts, as the base directory rules say.
        fs::path config = !in.xdgConfigHome.empty() && in.xdgConfigHome.front() == '/'
                              ? fs::path(in.xdgConfigHome)
                              : fs::path(in.home.empty() ? "/tmp" : in.home) / ".config";
        loc.settingsFile = (config / "power-analyzer" / kSettingsFileName).string();
    }
    if (IsFile(beside)) {
        loc.settingsDefaults = beside.string();
    } else {
        for (const fs::path& share : shares)
            if (IsFile(share / kSettingsFileName)) {
                loc.settingsDefaults = (share / kSettingsFileName).string();
                break;
            }
    }
    loc.languageDir = (program / "Language").string();
    if (!IsDirectory(loc.languageDir))
        for (const fs::path& share : shares)
            if (IsDirectory(share / "Language")) {
                loc.languageDir = (share / "Language").string();
                break;
            }
    return loc;
}

} // namespace settings
