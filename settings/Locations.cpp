/*
 * Decides where a program reads and writes its settings and where it finds its data folders.
 * FromEnvironment gathers the inputs once. FindLocations and FindDataDirectory then depend only on
 * those inputs and the file system. Both look beside the program first, then in the share folders
 * from ShareFolders, in order.
 */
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
    // Errors such as a denied permission go into ec instead of throwing, so a path that cannot be
    // inspected counts as absent.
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
    // If the link cannot be read, the current directory is used instead; if that fails too, the
    // result is an empty string.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec).string() : exe.parent_path().string();
}

LocationInputs LocationInputs::FromEnvironment(const std::string& program)
{
    LocationInputs in;
    in.program = program;
    in.programDir = ProgramDirectory();
    // access tests with the real user and group IDs, and only at the moment the inputs are
    // gathered.
    in.programDirWritable = access(in.programDir.c_str(), W_OK) == 0;
    in.xdgConfigHome = Env("XDG_CONFIG_HOME");
    in.home = Env("HOME");
#ifdef PA_INSTALL_DATA_ROOT
    in.installedDataRoot = PA_INSTALL_DATA_ROOT;
#endif
    return in;
}

namespace {

std::vector<fs::path> ShareFolders(const LocationInputs& in)
{
    // A program in /usr/bin gives /usr/share/<program>; the configured root is added second, and
    // only when it is set.
    std::vector<fs::path> shares{fs::path(in.programDir).parent_path() / "share" / in.program};
    if (!in.installedDataRoot.empty())
        shares.emplace_back(fs::path(in.installedDataRoot) / in.program);
    return shares;
}

} // namespace

std::string FindDataDirectory(const LocationInputs& in, const std::string& name)
{
    const fs::path beside = fs::path(in.programDir) / name;
    if (IsDirectory(beside))
        return beside.string();
    for (const fs::path& share : ShareFolders(in))
        if (IsDirectory(share / name))
            return (share / name).string();
    // When no candidate exists, the path beside the program is still returned, so callers get a
    // path that may not exist.
    return beside.string();
}

Locations FindLocations(const LocationInputs& in)
{
    Locations loc;
    const fs::path program(in.programDir);
    const std::vector<fs::path> shares = ShareFolders(in);

    const fs::path beside = program / kSettingsFileName;
    if (in.programDirWritable) {
        loc.settingsFile = beside.string();
    } else {
        // Only an absolute $XDG_CONFIG_HOME counts, as the base directory rules say.
        fs::path config = !in.xdgConfigHome.empty() && in.xdgConfigHome.front() == '/'
                              ? fs::path(in.xdgConfigHome)
                              : fs::path(in.home.empty() ? "/tmp" : in.home) / ".config";
        // E.g. XDG_CONFIG_HOME unset and HOME=/home/user give
        // /home/user/.config/<program>/SysSet.ini; with HOME empty as well, the base is
        // /tmp/.config.
        loc.settingsFile = (config / in.program / kSettingsFileName).string();
    }
    // Defaults are looked up whether or not the folder is writable. In a writable folder they can
    // be the same path as settingsFile, and they stay empty when no copy is found.
    if (IsFile(beside)) {
        loc.settingsDefaults = beside.string();
    } else {
        for (const fs::path& share : shares)
            if (IsFile(share / kSettingsFileName)) {
                loc.settingsDefaults = (share / kSettingsFileName).string();
                break;
            }
    }
    loc.languageDir = FindDataDirectory(in, "Language");
    return loc;
}

} // namespace settings
