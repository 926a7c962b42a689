#pragma once
#include <string>

namespace settings {

// Where the programs find their settings and texts.
//
// SysSet.ini lives beside the program when the program's folder is writable (a
// portable or developer installation). Otherwise (an installation under /usr) it
// lives in $XDG_CONFIG_HOME/power-analyzer/ (~/.config/power-analyzer/ without that
// variable), created on the first save; until then the settings shipped with the
// program are read (beside the program, or in the installed share folder).
//
// The Language folder is taken from beside the program, else from the share folder
// (<program folder>/../share/power-analyzer, then the folder the build was
// configured to install into).
struct Locations {
    std::string settingsFile;     // read and written
    std::string settingsDefaults; // read while settingsFile does not exist; may be empty
    std::string languageDir;      // holds Language_CN.ini, Language_TW.ini, Language_EN.ini
};

// What the choice depends on, so tests can give their own.
struct LocationInputs {
    std::string programDir;
    bool programDirWritable = false;
    std::string xdgConfigHome; // $XDG_CONFIG_HOME
    std::string home;          // $HOME
    std::string installedShareDir; // the configured install folder for data
    // The running program's: its folder, whether it is writable, the environment.
    static LocationInputs FromEnvironment();
};

Locations FindLocations(const LocationInputs& in);

// The folder of the running program.
std::string ProgramDirectory();

inline constexpr char kSettingsFileName[] = "SysSet.ini";

} // namespace settings
