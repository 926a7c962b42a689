/*
 * Builds the analyzer's settings parts around the main form, points the form's language,
 * port-search and options callbacks at them, and adds port overrides from the environment and the
 * registry directory.
 */
#include "settings/AnalyzerSettings.h"

#include "analyzer/MainForm.h"
#include "serial/PortRegistry.h"
#include "settings/PortSelection.h"

namespace settings {

AnalyzerSettings::AnalyzerSettings(analyzer::TForm1& form, Locations files, toolkit::SkinManager* skins,
                                   std::function<int()> systemLanguage, serial::PortMap::Roots roots)
    : Ports(std::move(roots)), Language(form, files, std::move(systemLanguage)),
      Frame_Options(form, files, Ports, skins)
{
    Frame_Options.AttachCaptions(Language);
    // These lambdas capture this, so the form must not call them once this object is gone.
    form.LoadLanguage = [this] { Language.LoadLanguage(); };
    form.Search_Communication_Port = [this, &form] { Search_Communication_Port(form, Frame_Options); };
    form.Updata_Options = [this] { Frame_Options.Updata_Options(); };
}

bool AnalyzerSettings::AddSystemPortOverrides(std::string* problems)
{
    // Both results are taken before they are combined, so the registry is read even when the
    // environment step fails, and problems can collect text from both.
    const bool env = Ports.AddOverridesFromEnvironment(problems);
    const bool registry = Ports.AddOverridesFromRegistry(serial::PortRegistryDirectory(), problems);
    return env && registry;
}

} // namespace settings
