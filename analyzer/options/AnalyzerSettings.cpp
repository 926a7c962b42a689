/*
 * Assembles the port map, language loader and settings frame, and routes the main form's language,
 * port-search and settings callbacks to them.
 */
#include "analyzer/options/AnalyzerSettings.h"

#include "analyzer/MainForm.h"
#include "analyzer/options/PortSelection.h"

namespace analyzer {

// Members are built in declaration order, so Ports exists before Frame_Options keeps a reference
// to it.
AnalyzerSettings::AnalyzerSettings(TForm1& form, settings::Locations files, toolkit::SkinManager* skins,
                                   std::function<int()> systemLanguage, serial::PortMap::Roots roots)
    : Ports(std::move(roots)), Language(form, files, std::move(systemLanguage)),
      Frame_Options(form, files, Ports, skins)
{
    Frame_Options.AttachCaptions(Language);
    form.LoadLanguage = [this] { Language.LoadLanguage(); };
    form.Search_Communication_Port = [this, &form] { Search_Communication_Port(form, Frame_Options); };
    form.Updata_Options = [this] { Frame_Options.Updata_Options(); };
}

bool AnalyzerSettings::AddSystemPortOverrides(std::string* problems)
{
    return Ports.AddSystemOverrides(problems);
}

} // namespace analyzer
