/*
 * Maps locale names and a language setting to the language file the program loads.
 * SystemLanguageId reduces the first set locale variable to a language identifier through
 * LanguageIdFromLocale, LanguageFileIndex combines a setting with that identifier into a file
 * index, and LanguageFileName names the file for an index.
 */
#include "settings/LanguageChoice.h"

#include <cstdlib>

namespace settings {

int LanguageIdFromLocale(const std::string& locale)
{
    // Language and territory only: "zh_TW.Big5@euro" -> "zh_TW".
    const std::string name = locale.substr(0, locale.find_first_of(".@"));
    struct Entry {
        const char* name;
        int id;
    };
    static constexpr Entry kKnown[] = {{"zh_CN", kLangChineseChina},    {"zh_TW", kLangChineseTaiwan},
                                       {"zh_HK", kLangChineseHongKong}, {"zh_SG", 4100},
                                       {"zh_MO", 5124}};
    // The match is exact and case-sensitive, so "zh_tw" or a bare "zh" falls through to US
    // English.
    for (const Entry& e : kKnown)
        if (name == e.name)
            return e.id;
    return kLangEnglishUS;
}

int SystemLanguageId()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(variable);
        // The first variable that is set and non-empty wins, even if it names a language the table
        // does not know; an empty LC_ALL is skipped like an unset one.
        if (v && *v)
            return LanguageIdFromLocale(v);
    }
    return kLangEnglishUS;
}

int LanguageFileIndex(int setting, int systemLanguageId)
{
    if (setting == Automatic) {
        if (systemLanguageId == kLangChineseChina)
            return SimplifiedChinese;
        if (systemLanguageId == kLangChineseTaiwan || systemLanguageId == kLangChineseHongKong)
            return TraditionalChinese;
        return English;
    }
    if (setting == SimplifiedChinese || setting == TraditionalChinese)
        return setting;
    return English;
}

std::string LanguageFileName(int fileIndex)
{
    switch (fileIndex) {
    case SimplifiedChinese:
        return "Language_CN.ini";
    case TraditionalChinese:
        return "Language_TW.ini";
    default:
        return "Language_EN.ini";
    }
}

} // namespace settings
