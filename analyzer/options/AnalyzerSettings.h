#pragma once
#include <functional>
#include <string>

#include "serial/PortMap.h"
#include "analyzer/options/AnalyzerLanguage.h"
#include "settings/Locations.h"
#include "analyzer/options/Unit_Options.h"

namespace analyzer {

// The analyzer's settings and texts, put together and wired into the main form's
// start-up: LoadLanguage, Search_Communication_Port and Updata_Options run the
// language loader, the port search and the settings frame below.
class AnalyzerSettings {
public:
    AnalyzerSettings(TForm1& form, settings::Locations files, toolkit::SkinManager* skins,
                     std::function<int()> systemLanguage = {}, serial::PortMap::Roots roots = {});

    // Adds the ports named in PA_PORT_MAP and those registered by programs that serve
    // one (the instrument simulator). False when an entry did not parse; see `problems`.
    bool AddSystemPortOverrides(std::string* problems = nullptr);

    serial::PortMap Ports;
    LanguageLoader Language;
    TFrame_Options Frame_Options;
};

} // namespace analyzer
