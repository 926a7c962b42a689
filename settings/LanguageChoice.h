#pragma once
#include <string>

namespace settings {

// The language setting (Language/Language of SysSet.ini).
enum LanguageSetting { SimplifiedChinese = 0, TraditionalChinese = 1, English = 2, Automatic = 3 };

// Windows language identifiers of the system's language, as the automatic rule knows them.
inline constexpr int kLangChineseChina = 2052;
inline constexpr int kLangChineseTaiwan = 1028;
inline constexpr int kLangChineseHongKong = 3076;
inline constexpr int kLangEnglishUS = 1033;

// The language identifier of a POSIX locale name such as "zh_TW.UTF-8":
// zh_CN 2052, zh_TW 1028, zh_HK 3076, zh_SG 4100, zh_MO 5124; anything else 1033.
int LanguageIdFromLocale(const std::string& locale);

// The system's language from the environment (LC_ALL, else LC_MESSAGES, else LANG).
int SystemLanguageId();

// The language file to use (0 simplified Chinese, 1 traditional Chinese, 2 English)
// for a setting. Automatic (3) follows the system's language: 2052 gives 0, 1028 and
// 3076 give 1, any other 2. A setting outside 0 to 3 gives English.
int LanguageFileIndex(int setting, int systemLanguageId);

// "Language_CN.ini", "Language_TW.ini" or "Language_EN.ini".
std::string LanguageFileName(int fileIndex);

} // namespace settings
