#pragma once
#include <functional>
#include <string>

namespace settings {
class IniFile;
}

namespace recorder {

struct RecorderState;
class TForm1;
class TRecSetForm;
class TCommForm;

// The main window's caption when SysSet.ini has no [title] title= key.
inline constexpr char kProductCaption[] = "TQX4870 PLUS ModBus Applications";

// The recorder's texts from the shared language files (Language_CN.ini, Language_TW.ini,
// Language_EN.ini): dString and hString, the main window's caption from SysSet.ini
// (kProductCaption when the key is missing), and the captions of the menus, toolbars, page
// tabs, page group boxes and labels, the settings window, the port window and the link
// statistics window. Section and key names match without regard to case; a missing file
// reads as an empty one, a missing key as "2" (the four menu titles: "File"; the toolbars
// and the statistics window keep their English texts).
class TLanguage {
public:
    // systemLanguage: the system's language identifier, which the "Auto" setting follows.
    TLanguage(RecorderState &state, TForm1 &form, TRecSetForm &recSet, TCommForm &comm,
              settings::IniFile &ini, std::string languageDir,
              std::function<int()> systemLanguage = {});

    // Loads every text. A language setting that is no whole number loads English and
    // then raises settings::EConvertError, so that the caller reports it.
    void LoadLanguage();
    // Options > Language: writes the setting (0 simplified Chinese, 1 traditional
    // Chinese, 2 English, 3 as the system) to Language/Language and loads again.
    void ChooseLanguage(int setting);

    // The language file the last load read.
    const std::string &LanguageFile() const { return languageFile_; }

private:
    RecorderState &state_;
    TForm1 &form_;
    TRecSetForm &recSet_;
    TCommForm &comm_;
    settings::IniFile &ini_;
    std::string languageDir_;
    std::function<int()> systemLanguage_;
    std::string languageFile_;
};

} // namespace recorder
