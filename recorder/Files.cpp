/*
 * Finds the recorder's settings, language and data locations from environment-derived inputs. The
 * data folder is the first candidate holding Parameter.txt, and it is left unset when none does.
 */
#include "recorder/Files.h"

#include <filesystem>
#include <vector>

#include "settings/Locations.h"

namespace recorder {

RecorderFiles FindRecorderFiles()
{
    namespace fs = std::filesystem;
    const settings::LocationInputs in = settings::LocationInputs::FromEnvironment(kProgramFolder);
    const settings::Locations loc = settings::FindLocations(in);
    RecorderFiles files{loc.settingsFile, loc.settingsDefaults, in.programDir, loc.languageDir};
    // The candidates, in order, are the program folder, its sibling share/<program folder>, and
    // the installed data root when one is set.
    std::vector<fs::path> candidates{fs::path(in.programDir),
                                     fs::path(in.programDir).parent_path() / "share" / kProgramFolder};
    if (!in.installedDataRoot.empty())
        candidates.push_back(fs::path(in.installedDataRoot) / kProgramFolder);
    for (const fs::path& dir : candidates) {
        // The error_code overload makes an unreadable path count as no match instead of throwing.
        std::error_code ec;
        if (fs::is_regular_file(dir / "Parameter.txt", ec)) {
            files.dataDir = dir.string();
            break;
        }
    }
    return files;
}

} // namespace recorder
