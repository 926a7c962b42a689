#pragma once
#include <functional>
#include <map>
#include <string>

#include "settings/Locations.h"
#include "toolkit/Controls.h"

namespace analyzer {

class TForm1;

// One caption the language file supplies: section, key (exactly as the program asks
// for it, a trailing blank included), the suffix appended to the text read, and the
// control it captions ("sTabSheet6" for a ribbon page, "sSpeedButton15", the form's
// "sLabel4", a frame's control as "TFrame_Options.sLabel2", or a control of the
// calibration window as "Form2.Button4").
struct CaptionEntry {
    const char* section;
    const char* key;
    const char* suffix;
    const char* target;
};

// Every caption, in the order they are loaded.
extern const CaptionEntry kCaptionTable[98];
// The Trend page's tab and buttons.
extern const CaptionEntry kTrendCaptionTable[5];

// The ribbon buttons that take hString[0] ... hString[9] as their hints.
inline constexpr int kHintButtons[10] = {22, 21, 20, 19, 7, 9, 23, 6, 4, 8};

// The analyzer's texts: chooses the language file, fills dString and hString, and
// captions the ribbon pages, the ribbon buttons and their hints, the Record page's
// labels, every attached frame control and the link statistics window. A new load
// replaces them all at once.
class LanguageLoader {
public:
    // systemLanguage: the system's language identifier (the automatic choice follows it).
    LanguageLoader(TForm1& form, settings::Locations files, std::function<int()> systemLanguage = {});

    // Makes a control the target of the captions for `target`; it gets the text of
    // the last load at once. Frames made later attach their controls the same way.
    void Attach(const std::string& target, toolkit::Control& control);
    void Attach(const std::string& target, std::function<void(const std::string&)> setCaption);

    void LoadLanguage();

    // The caption of a target from the last load (empty before the first).
    std::string Caption(const std::string& target) const;
    // The language file the last load read.
    const std::string& LanguageFile() const { return languageFile_; }

private:
    TForm1& form_;
    settings::Locations files_;
    std::function<int()> systemLanguage_;
    std::multimap<std::string, std::function<void(const std::string&)>> targets_;
    std::map<std::string, std::string> captions_;
    std::string languageFile_;
};

} // namespace analyzer
