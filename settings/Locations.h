#pragma once
#include <string>

namespace settings {

// Where the programs find their settings and texts.
//
// Each program names its own folder ("power-analyzer", "modbus-recorder"): SysSet.ini
// lives beside the program when the program's folder is writable (a portable or
// developer installation). Otherwise (an installation under /usr) it lives in
// $XDG_CONFIG_HOME/<program>/ (~/.config/<program>/ without that variable), created on
// the first save; until then the settings shipped with the program are read (beside
// the program, or in the installed share folder).
//
// Data folders (Language, and any other the program names) are taken from beside the
// program, else from the share folder (<program folder>/../share/<program>, then
// <program> in the data folder the build was configured to install into).
struct Locations {
    std::string settingsFile;     // read and written
    std::string settingsDefaults; // read while settingsFile does not exist; may be empty
    std::string languageDir;      // holds Language_CN.ini, Language_TW.ini, Language_EN.ini
};

// What the choice depends on, so tests can give their own.
struct LocationInputs {
    std::string program;           // the program's folder name, e.g. "power-analyzer"
    std::string programDir;
    bool programDirWritable = false;
    std::string xdgConfigHome; // $XDG_CONFIG_HOME
    std::string home;          // $HOME
    std::string installedDataRoot; // the configured install folder for data (holds <program>/)
    // The running program's: its folder, whether it is writable, the environment.
    static LocationInputs FromEnvironment(const std::string& program);
};

Locations FindLocations(const LocationInputs& in);

// A data folder of the program (e.g. "Language", "PenData"): beside the program, else in
// the share folders; the one beside the program when none exists.
std::string FindDataDirectory(const LocationInputs& in, const std::string& name);

// The folder of the running program.
std::string ProgramDirectory();

inline constexpr char kSettingsFileName[] = "SysSet.ini";

} // namespace settings
