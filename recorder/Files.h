#pragma once
#include <string>

namespace recorder {

// The folder name of the recorder's settings and installed data.
inline constexpr char kProgramFolder[] = "modbus-recorder";

// Where the recorder's files are: SysSet.ini (beside the program when its folder is
// writable, else in the user's config folder), the shipped settings read until then,
// and the folder of Parameter.txt and Unit.txt (beside the program, else the share folder).
struct RecorderFiles {
    std::string settingsFile;
    std::string settingsDefaults;
    std::string dataDir;
    std::string languageDir;
};

RecorderFiles FindRecorderFiles();

} // namespace recorder
