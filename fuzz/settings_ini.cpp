// Settings files (SysSet.ini): the INI reader on any text, the analyzer's settings
// frame loading its display and print settings from it, and a write into it.
//
// Input: the file's bytes. The keys asked for are the shipped file's and the first
// section and key names the text itself holds.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analyzer/MainForm.h"
#include "analyzer/options/AnalyzerSettings.h"
#include "fuzz/FuzzInput.h"
#include "settings/IniFile.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

namespace {

struct Key {
    std::string section, key;
};

const Key kShippedKeys[] = {{"Language", "Language"},       {"Communication", "Port"},
                            {"Communication", "Baud"},      {"Display", "BackgroundColor"},
                            {"Calibration", "UnlockValue"}, {"Print", "Project"}};

// Up to eight section/key pairs named in the text: "[name]" lines and the names before "=".
std::vector<Key> KeysOf(const std::string &text) {
    std::vector<Key> keys;
    std::string section;
    std::size_t at = 0;
    while (at < text.size() && keys.size() < 8) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line[0] == '[') {
            section = line.substr(1, line.find(']') == std::string::npos ? std::string::npos
                                                                         : line.find(']') - 1);
        } else if (const auto eq = line.find('='); eq != std::string::npos) {
            keys.push_back({section, line.substr(0, eq)});
        }
    }
    return keys;
}

void Ask(const settings::IniFile &ini, const Key &k) {
    ini.ReadString(k.section, k.key, "default");
    ini.SectionExists(k.section);
    ini.ValueExists(k.section, k.key);
    try {
        ini.ReadInteger(k.section, k.key, 7);
    } catch (const settings::EConvertError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string path = fuzz::ScratchFolder() + "/SysSet.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    const auto keys = KeysOf(text);

    {
        const settings::IniFile ini(path);
        for (const auto &k : kShippedKeys)
            Ask(ini, k);
        for (const auto &k : keys)
            Ask(ini, k);
    }

    // The settings frame loads what the live view and the reports use. One form serves
    // every input: each load replaces what the previous one set.
    static toolkit::VirtualEventLoop loop;
    static toolkit::ScriptedDialogs dialogs;
    static const auto state = std::make_unique<analyzer::AnalyzerState>();
    static const auto form = std::make_unique<analyzer::TForm1>(*state, loop, dialogs);
    static analyzer::AnalyzerSettings frames(
        *form, settings::Locations{path, "", fuzz::ScratchFolder() + "/no-language"}, nullptr,
        [] { return 0x409; });
    try {
        form->Updata_Options();
    } catch (const settings::EConvertError &) {
        // reported to the user as the program does; nothing loaded past it
    }
    dialogs.messages.clear();

    // A write keeps every other line and reads back.
    settings::IniFile ini(path);
    const Key &k = keys.empty() ? kShippedKeys[0] : keys.front();
    try {
        ini.WriteString(k.section, k.key, "fuzz value");
    } catch (const settings::EIniWriteError &) {
        return 0;
    }
    Ask(settings::IniFile(path), k);
    return 0;
}
