/*
 * Checks how settings find their files and choose a language: FindLocations and FindDataDirectory
 * get a LocationInputs built over a scratch folder tree, and the results are compared with
 * expected paths. The language tests check three things: the locale-to-id table, the choice of
 * language file from a setting and a system id, and the order in which environment variables are
 * read. The last test changes the process environment and puts the saved values back at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "settings/LanguageChoice.h"
#include "settings/Locations.h"
#include "tests/settings/TempFiles.h"

using namespace settings_test;

TEST(Locations, SettingsBesideAWritableProgramElseInTheUsersConfigFolder)
{
    TempDir dir;
    // The share folder sits beside bin under the scratch folder and carries the program's name;
    // programDir alone points FindLocations at bin, so the expected results show it finds the
    // sibling share folder from there.
    const fs::path bin = dir.path / "bin", share = dir.path / "share" / "power-analyzer";
    fs::create_directories(bin);
    WriteFile(share / "SysSet.ini", "[Pen]\nWidth=1\n");
    fs::create_directories(share / "Language");

    // in is reused by every case: only programDirWritable and xdgConfigHome change in the loop, so
    // program, programDir and home hold for all four rows.
    settings::LocationInputs in;
    in.program = "power-analyzer";
    in.programDir = bin.string();
    in.home = "/home/u";
    struct Case {
        bool writable;
        const char* xdg;
        std::string file;
    } cases[] = {
        {true, "/x", (bin / "SysSet.ini").string()},
        {false, "/x", "/x/power-analyzer/SysSet.ini"},
        {false, "", "/home/u/.config/power-analyzer/SysSet.ini"},
        {false, "relative", "/home/u/.config/power-analyzer/SysSet.ini"}, // only absolute counts
    };
    // A writable program folder keeps the settings beside the program whatever the XDG value is;
    // otherwise an absolute xdgConfigHome "/x" gives /x/power-analyzer/SysSet.ini, and an empty or
    // relative one falls back to home plus "/.config".
    for (const Case& c : cases) {
        in.programDirWritable = c.writable;
        in.xdgConfigHome = c.xdg;
        const settings::Locations loc = settings::FindLocations(in);
        EXPECT_EQ(loc.settingsFile, c.file);
        // Nothing beside the program: the shipped files come from the share folder.
        EXPECT_EQ(loc.settingsDefaults, (share / "SysSet.ini").string());
        EXPECT_EQ(loc.languageDir, (share / "Language").string());
    }

    // Files beside the program win over the share folder.
    WriteFile(bin / "SysSet.ini", "");
    // An empty SysSet.ini and a Language folder beside the program are enough to be chosen; in
    // still holds the last row's inputs, which only affect settingsFile.
    fs::create_directories(bin / "Language");
    const settings::Locations loc = settings::FindLocations(in);
    EXPECT_EQ(loc.settingsDefaults, (bin / "SysSet.ini").string());
    EXPECT_EQ(loc.languageDir, (bin / "Language").string());
}

TEST(Locations, EachProgramHasItsOwnFolders)
{
    TempDir dir;
    const fs::path bin = dir.path / "bin", share = dir.path / "share" / "modbus-recorder";
    fs::create_directories(bin);
    fs::create_directories(share / "Language");
    fs::create_directories(share / "PenData");
    // SysSet.ini is only under installedDataRoot, while Language and PenData are only under share,
    // so each path shows which folder is searched for which item.
    fs::create_directories(dir.path / "root" / "modbus-recorder");
    WriteFile(dir.path / "root" / "modbus-recorder" / "SysSet.ini", "");

    settings::LocationInputs in;
    in.program = "modbus-recorder";
    in.programDir = bin.string();
    in.xdgConfigHome = "/x";
    in.installedDataRoot = (dir.path / "root").string();
    const settings::Locations loc = settings::FindLocations(in);
    EXPECT_EQ(loc.settingsFile, "/x/modbus-recorder/SysSet.ini");
    EXPECT_EQ(loc.settingsDefaults, (dir.path / "root" / "modbus-recorder" / "SysSet.ini").string());
    EXPECT_EQ(loc.languageDir, (share / "Language").string());
    EXPECT_EQ(settings::FindDataDirectory(in, "PenData"), (share / "PenData").string());
    // None anywhere: the folder beside the program.
    EXPECT_EQ(settings::FindDataDirectory(in, "Catalogue"), (bin / "Catalogue").string());
}

TEST(LanguageChoice, TheAutomaticRuleFollowsTheSystemsLanguage)
{
    // Each zh region gets its own id, a suffix such as ".Big5" does not change the id, and every
    // other locale, "C" and the empty name included, falls to 1033.
    struct Locale {
        const char* name;
        int id;
    } locales[] = {{"zh_CN.UTF-8", 2052}, {"zh_TW.Big5", 1028}, {"zh_HK", 3076}, {"zh_SG.UTF-8", 4100},
                   {"en_US.UTF-8", 1033}, {"de_DE@euro", 1033}, {"C", 1033},     {"", 1033}};
    for (const Locale& l : locales)
        EXPECT_EQ(settings::LanguageIdFromLocale(l.name), l.id) << l.name;

    // Settings 0, 1 and 2 pick CN, TW and EN whatever the system is; 3 follows the system id (2052
    // gives CN, 1028 and 3076 give TW, 4100 and 1033 give EN); out-of-range settings such as 7 or
    // -1 give EN.
    struct Choice {
        int setting, system;
        const char* file;
    } choices[] = {
        {3, 2052, "Language_CN.ini"}, {3, 1028, "Language_TW.ini"}, {3, 3076, "Language_TW.ini"},
        {3, 4100, "Language_EN.ini"}, {3, 1033, "Language_EN.ini"}, {0, 1033, "Language_CN.ini"},
        {1, 2052, "Language_TW.ini"}, {2, 2052, "Language_EN.ini"}, {7, 2052, "Language_EN.ini"},
        {-1, 2052, "Language_EN.ini"},
    };
    for (const Choice& c : choices)
        EXPECT_EQ(settings::LanguageFileName(settings::LanguageFileIndex(c.setting, c.system)), c.file)
            << c.setting << " on " << c.system;
}

// Automatic takes the system's language from LC_ALL, else LC_MESSAGES, else LANG; a
// variable set but empty does not count.
TEST(LanguageChoice, TheSystemsLanguageComesFromLcAllThenLcMessagesThenLang)
{
    const char* const names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // The saved values let the final loop restore the environment; an empty optional marks a
    // variable that was unset and must be unset again.
    std::optional<std::string> kept[3];
    for (int i = 0; i < 3; ++i)
        if (const char* v = std::getenv(names[i]))
            kept[i] = v;
    struct Case {
        const char* values[3]; // LC_ALL, LC_MESSAGES, LANG; nullptr: not set
        int id;
    } cases[] = {
        {{"zh_TW.UTF-8", "zh_CN.UTF-8", "en_US.UTF-8"}, 1028},
        {{"C", "zh_CN.UTF-8", "zh_CN.UTF-8"}, 1033},
        {{nullptr, "zh_CN.UTF-8", "zh_TW.UTF-8"}, 2052},
        {{"", "zh_HK.UTF-8", "zh_CN.UTF-8"}, 3076},
        {{nullptr, nullptr, "zh_TW.Big5"}, 1028},
        {{nullptr, "", "zh_CN.UTF-8"}, 2052},
        {{nullptr, nullptr, nullptr}, 1033},
    };
    // Every case sets or unsets all three variables, so nothing carries over from the case before;
    // for example {"", "zh_HK.UTF-8", …} skips the empty LC_ALL and gives 3076 from LC_MESSAGES,
    // while "C" in LC_ALL wins over the zh entries below it.
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i)
            c.values[i] ? setenv(names[i], c.values[i], 1) : unsetenv(names[i]);
        EXPECT_EQ(settings::SystemLanguageId(), c.id)
            << (c.values[0] ? c.values[0] : "-") << " " << (c.values[1] ? c.values[1] : "-") << " "
            << (c.values[2] ? c.values[2] : "-");
    }
    for (int i = 0; i < 3; ++i)
        kept[i] ? setenv(names[i], kept[i]->c_str(), 1) : unsetenv(names[i]);
}
