/*
 * Keeps a folder of one-line registration files named after each registration plus ".port",
 * written so a reader never sees a partial file and read back only when ownership and permission
 * checks pass. RegisterPort checks the name, creates the folder chain, checks the folder, then
 * writes a hidden temporary file and renames it over the target. RegisteredPorts checks the
 * folder, collects the regular ".port" files in sorted order, and keeps the first non-empty line
 * of each file that passes the same check. UnregisterPort removes a file and ignores any failure.
 */
#include "serial/PortRegistry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace serial {

namespace {

constexpr const char* kSuffix = ".port";

// True when the path is owned by this user and nobody else may write it.
bool OwnedAndPrivate(const fs::path& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    // lstat judges a symbolic link by its own owner and mode, not by its target's.
    return st.st_uid == getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool MakePrivateDirectory(const fs::path& dir, std::string* error)
{
    fs::path built;
    for (const auto& part : dir) {
        built /= part;
        // An existing prefix (EEXIST) is accepted as it is, without looking at its mode; only the
        // final folder is checked afterwards, by OwnedAndPrivate in RegisterPort.
        if (mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error)
                *error = built.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool ValidName(const std::string& name)
{
    // Refusing '/', "." and ".." keeps the file inside the folder: "sim" gives sim.port, while
    // "../x" is rejected.
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

} // namespace

std::string PortRegistryDirectory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute runtime folder is used; an empty or relative value falls back, so uid 1000
    // gives /tmp/power-analyzer-1000/ports.
    if (runtime && *runtime == '/')
        return (fs::path(runtime) / "power-analyzer" / "ports").string();
    return "/tmp/power-analyzer-" + std::to_string(getuid()) + "/ports";
}

bool RegisterPort(const std::string& directory, const std::string& name, const std::string& entry,
                  std::string* error)
{
    if (!ValidName(name)) {
        if (error)
            *error = "invalid registration name \"" + name + "\"";
        return false;
    }
    if (!MakePrivateDirectory(directory, error))
        return false;
    if (!OwnedAndPrivate(directory)) {
        if (error)
            *error = directory + ": not a private folder of this user";
        return false;
    }
    // Written beside and renamed into place, so a reader never sees half an entry.
    const fs::path file = fs::path(directory) / (name + kSuffix);
    // The leading dot and ".tmp" suffix keep the temporary file out of RegisteredPorts, which
    // takes only ".port" files.
    const fs::path temp = fs::path(directory) / ("." + name + ".tmp");
    {
        std::ofstream out(temp, std::ios::trunc);
        out << entry << "\n";
        if (!out) {
            if (error)
                *error = temp.string() + ": cannot write";
            return false;
        }
    }
    chmod(temp.c_str(), 0600);
    std::error_code ec;
    // Rename replaces an existing registration of the same name.
    fs::rename(temp, file, ec);
    if (ec) {
        if (error)
            *error = file.string() + ": " + ec.message();
        return false;
    }
    return true;
}

void UnregisterPort(const std::string& directory, const std::string& name)
{
    if (!ValidName(name))
        return;
    std::error_code ec;
    fs::remove(fs::path(directory) / (name + kSuffix), ec);
}

std::vector<std::string> RegisteredPorts(const std::string& directory)
{
    std::vector<std::string> entries;
    if (!OwnedAndPrivate(directory))
        return entries;
    std::vector<fs::path> files;
    std::error_code ec;
    // If the folder cannot be opened, ec is set and the loop yields nothing, so the result is
    // empty.
    for (const auto& item : fs::directory_iterator(directory, ec))
        if (item.path().extension() == kSuffix && item.is_regular_file(ec))
            files.push_back(item.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        if (!OwnedAndPrivate(file))
            continue;
        std::ifstream in(file);
        std::string line;
        // Only the first line counts; a file whose first line is empty is skipped.
        if (std::getline(in, line) && !line.empty())
            entries.push_back(line);
    }
    return entries;
}

} // namespace serial
