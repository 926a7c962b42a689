/*
 * Checks IniFile's lookup rules, integer conversion, in-place writes, seeding from a shipped
 * defaults file and a failing write, each on files inside its own TempDir. Files are written raw
 * and read back byte for byte, so the expected strings fix the exact layout, line endings and byte
 * order mark.
 */
#include <gtest/gtest.h>

#include "settings/IniFile.h"
#include "tests/settings/TempFiles.h"

using namespace settings_test;
using settings::IniFile;

namespace {

// Includes comments, a blank line, padded names and values, a quoted value, an empty value, a
// repeated key and a key name that appears in two sections.
constexpr char kSample[] =
    "; header comment\n"
    "[CommPort]\n"
    "Port=7\n"
    "\n"
    "[Measure]\n"
    "Start_Recording=Start recording\n"
    "  Stop_Recording  =  Stop recording  \n"
    "# another comment\n"
    "Quoted=\"  padded  \"\n"
    "Empty=\n"
    "Twice=first\n"
    "Twice=second\n"
    "[Other]\n"
    "Port=99\n";

} // namespace

TEST(IniFile, ReadsWithTheRulesTheProgramsRelyOn)
{
    TempDir dir;
    const auto file = dir.path / "a.ini";
    WriteFile(file, kSample);
    // The file is read when the object is built; the lookups below query it.
    const IniFile ini(file.string());
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"CommPort", "Port", "7"},
        {"commport", "PORT", "7"},                          // case does not count
        {"Measure", "Start_Recording ", "Start recording"}, // a trailing blank in the name asked for
        {"Measure", "stop_recording", "Stop recording"},    // blanks around name and value
        {" Measure ", "Quoted", "  padded  "},              // quotes keep the blanks
        {"Measure", "Empty", ""},
        {"Measure", "Twice", "first"},                      // the first of two
        {"Other", "Port", "99"},                            // same key, other section
        {"Measure", "Port", "default"},                     // key only in other sections
        {"Missing", "Port", "default"},
        {"CommPort", "# another comment", "default"},       // comments are no keys
    };
    // "default" marks every lookup that finds no key.
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.ValueExists("Other", "Missing"));

    // A missing file is not an error: every read returns its default.
    const IniFile none((dir.path / "none.ini").string());
    EXPECT_EQ(none.ReadString("CommPort", "Port", "2"), "2");
    EXPECT_EQ(none.ReadInteger("CommPort", "Port", 2), 2);
}

TEST(IniFile, ToleratesAByteOrderMarkAndCrLfAndKeepsThemOnWrite)
{
    TempDir dir;
    const auto file = dir.path / "bom.ini";
    // A UTF-8 byte order mark, CRLF endings and non-ASCII text in a value.
    WriteFile(file, "\xEF\xBB\xBF[Dialog]\r\nD22=USB 仪器\r\n");
    IniFile ini(file.string());
    EXPECT_EQ(ini.ReadString("Dialog", "D22", "2"), "USB 仪器");
    ini.WriteString("Dialog", "D1", "读取");
    // The new key is appended with CRLF, and the byte order mark is kept.
    EXPECT_EQ(ReadFile(file), "\xEF\xBB\xBF[Dialog]\r\nD22=USB 仪器\r\nD1=读取\r\n");
}

TEST(IniFile, IntegersAndTheConversionError)
{
    TempDir dir;
    const auto file = dir.path / "n.ini";
    // Blanks around a number and a leading plus sign are accepted; the bad values are text, empty,
    // trailing junk and a number too large to convert.
    WriteFile(file, "[N]\nA= -12 \nB=abc\nC=\nD=12x\nE=99999999999\nF=+5\n");
    const IniFile ini(file.string());
    EXPECT_EQ(ini.ReadInteger("N", "A", 0), -12);
    EXPECT_EQ(ini.ReadInteger("N", "F", 0), 5);
    EXPECT_EQ(ini.ReadInteger("N", "Missing", 2), 2);
    struct Case {
        const char* key;
        const char* message;
    } bad[] = {{"B", "'abc' is not a valid integer value"},
               {"C", "'' is not a valid integer value"},
               {"D", "'12x' is not a valid integer value"},
               {"E", "'99999999999' is not a valid integer value"}};
    for (const Case& c : bad) {
        try {
            ini.ReadInteger("N", c.key, 0);
            ADD_FAILURE() << c.key << " was accepted";
        } catch (const settings::EConvertError& e) {
            // Each failure gives the same message form, with the raw value quoted.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(IniFile, WritesKeepEveryOtherLineInItsPlace)
{
    TempDir dir;
    const auto file = dir.path / "w.ini";
    WriteFile(file, kSample);
    IniFile ini(file.string());
    // Section and key match without regard to case; the line is rewritten where it stands, keeping
    // the file's spelling "Port".
    ini.WriteInteger("commport", "PORT", 12);             // replaced in place, spelling kept
    // The trailing blank in the name is trimmed, and the key goes after the last line of its
    // section.
    ini.WriteString("Measure", "New_Key ", "x");           // added at the end of its section
    // Blanks at the ends force quotes, and a new section goes at the end after a blank line.
    ini.WriteString("Fresh", "Key", " blank ends ");       // new section, quoted value
    // The newline is written as a blank, so the value cannot start a new line or section.
    ini.WriteString("Other", "Text", "two\nlines");        // cannot break out of its line
    EXPECT_EQ(ReadFile(file),
              "; header comment\n"
              "[CommPort]\n"
              "Port=12\n"
              "\n"
              "[Measure]\n"
              "Start_Recording=Start recording\n"
              "  Stop_Recording  =  Stop recording  \n"
              "# another comment\n"
              "Quoted=\"  padded  \"\n"
              "Empty=\n"
              "Twice=first\n"
              "Twice=second\n"
              "New_Key=x\n"
              "[Other]\n"
              "Port=99\n"
              "Text=two lines\n"
              "\n"
              "[Fresh]\n"
              "Key=\" blank ends \"\n");
    const IniFile again(file.string());
    EXPECT_EQ(again.ReadString("Fresh", "Key", ""), " blank ends ");
    // Had the newline been kept, "lines" would not stay inside the value.
    EXPECT_FALSE(again.SectionExists("lines"));
}

TEST(IniFile, FirstWriteCreatesTheFolderAndStartsFromTheShippedDefaults)
{
    TempDir dir;
    const auto shipped = dir.path / "share" / "SysSet.ini";
    WriteFile(shipped, "; shipped\n[Pen]\nWidth=1\n");
    const auto user = dir.path / "config" / "power-analyzer" / "SysSet.ini";
    // The second path is the shipped defaults file: reads fall back to it until the first write
    // copies it to the user path.
    IniFile ini(user.string(), shipped.string());
    EXPECT_EQ(ini.ReadInteger("Pen", "Width", 2), 1);
    // Reading alone creates nothing.
    EXPECT_FALSE(fs::exists(user));
    ini.WriteInteger("Language", "Language", 0);
    // The first write creates the missing folders and starts from the shipped content.
    EXPECT_EQ(ReadFile(user), "; shipped\n[Pen]\nWidth=1\n\n[Language]\nLanguage=0\n");
    // The shipped file is never modified.
    EXPECT_EQ(ReadFile(shipped), "; shipped\n[Pen]\nWidth=1\n");
}

TEST(IniFile, AFailedWriteRaisesAndLeavesNoTemporaryFileBehind)
{
    TempDir dir;
    // The settings path names a folder: the new file cannot take its place.
    const auto target = dir.path / "SysSet.ini";
    // A folder takes the settings file's place, so the write cannot replace it.
    fs::create_directories(target);
    IniFile ini(target.string());
    EXPECT_THROW(ini.WriteInteger("A", "B", 2), settings::EIniWriteError);
    EXPECT_TRUE(fs::is_directory(target));
    // Only the folder remains: the failed write left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}
