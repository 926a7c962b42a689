// Language files (Language/Language_*.ini): the analyzer's language loader reading
// every dialog text, hint and caption from any text, as at start-up.
//
// Input: a byte choosing the Language setting (0 automatic, 1 Chinese, 2 English,
// 3 traditional Chinese, other values as a damaged setting), then the language file,
// which stands for all three.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "analyzer/MainForm.h"
#include "analyzer/options/AnalyzerLanguage.h"
#include "fuzz/FuzzInput.h"
#include "settings/LanguageChoice.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const int setting = static_cast<std::int8_t>(in.Byte());
    const auto rest = in.Rest();
    const std::string text(reinterpret_cast<const char *>(rest.data()), rest.size());

    const std::string folder = fuzz::ScratchFolder();
    const std::string languages = folder + "/Language";
    std::filesystem::create_directories(languages);
    std::ofstream(folder + "/SysSet.ini", std::ios::binary | std::ios::trunc)
        << "[Language]\r\nLanguage=" << setting << "\r\n";
    for (int i = 0; i < 3; ++i)
        std::ofstream(languages + "/" + settings::LanguageFileName(i),
                      std::ios::binary | std::ios::trunc)
            << text;

    // One form serves every input: each load replaces every text the previous one set.
    static toolkit::VirtualEventLoop loop;
    static toolkit::ScriptedDialogs dialogs;
    static const auto state = std::make_unique<analyzer::AnalyzerState>();
    static const auto form = std::make_unique<analyzer::TForm1>(*state, loop, dialogs);
    static analyzer::LanguageLoader loader(*form, {folder + "/SysSet.ini", "", languages},
                                           [] { return 0x804; });
    static toolkit::Label label("sLabel4");
    static const bool attached = (loader.Attach("sLabel4", label), true);
    (void)attached;
    loader.LoadLanguage();
    return 0;
}
