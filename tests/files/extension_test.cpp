/*
 * Checks the extension rules of four file types and the cleanup of file names given on the command
 * line. Each rule lists seven accepted case spellings in a fixed order and matches a name only by
 * its end. An accepted name is kept as it is, and any other name gets the first spelling appended.
 * Command-line arguments lose surrounding blanks and enclosing quotes.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/Extension.h"

using files::ExtensionRule;

TEST(ExtensionRule, EachFileTypeAcceptsItsSevenSpellingsAndNotTheEighth)
{
    // Holds a reference to each rule object, so the table checks the very rules the program uses.
    struct Type {
        const ExtensionRule& rule;
        std::array<const char*, 7> spellings;
        const char* eighth;
    } types[] = {
        {files::MeasurementExtension(), {".kqm3", ".KQM3", ".Kqm3", ".KQm3", ".kQM3", ".kqM3", ".KqM3"}, ".kQm3"},
        {files::RecordExtension(), {".kqr3", ".KQR3", ".Kqr3", ".KQr3", ".kQR3", ".kqR3", ".KqR3"}, ".kQr3"},
        {files::CsvExtension(), {".csv", ".CSV", ".Csv", ".CSv", ".cSV", ".csV", ".CsV"}, ".cSv"},
        {files::RecorderBlockExtension(), {".kqb", ".KQB", ".Kqb", ".KQb", ".kQB", ".kqB", ".KqB"}, ".kQb"},
    };
    for (const Type& t : types) {
        for (std::size_t i = 0; i < 7; ++i) {
            // Spellings() must keep this order, because index 0 is the spelling that Apply
            // appends.
            EXPECT_EQ(t.rule.Spellings()[i], t.spellings[i]);
            const std::string name = std::string("data") + t.spellings[i];
            EXPECT_TRUE(t.rule.Matches(name)) << name;
            EXPECT_EQ(t.rule.Apply(name), name);
        }
        const std::string eighth = std::string("data") + t.eighth;
        EXPECT_FALSE(t.rule.Matches(eighth)) << eighth;
        // The eighth spelling is not renamed but extended, e.g. data.kQm3 becomes data.kQm3.kqm3.
        EXPECT_EQ(t.rule.Apply(eighth), eighth + t.spellings[0]);
        EXPECT_EQ(t.rule.Apply("data"), std::string("data") + t.spellings[0]);
        EXPECT_EQ(t.rule.Apply(""), t.spellings[0]);
    }
    // Only the end of the name counts.
    EXPECT_FALSE(files::CsvExtension().Matches(".csv.bak"));
    EXPECT_EQ(files::CsvExtension().Apply("a.txt"), "a.txt.csv");
    // A rule built from "csv", with no leading dot, throws std::invalid_argument.
    EXPECT_THROW(ExtensionRule("csv"), std::invalid_argument);
}

TEST(ExtensionRule, CommandLineNamesAreTrimmedAndUnquoted)
{
    struct Case {
        const char* argument;
        const char* name;
    } cases[] = {{"  a.kqm3 ", "a.kqm3"}, {"\"my file.kqb\"", "my file.kqb"}, {" \"x\" ", "x"},
                 {"\"", ""},          {"", ""},                           {"\tb.csv\r\n", "b.csv"}};
    // Blanks, tabs and line ends are trimmed first, then one pair of enclosing quotes is removed,
    // so " \"x\" " gives x and a lone quote gives an empty name.
    for (const Case& c : cases)
        EXPECT_EQ(files::CommandLineFileName(c.argument), c.name) << c.argument;
}
