/*
 * Runs the measurement file commands against a real temporary folder. Save settles the name with
 * the extension rule, asks before overwriting an existing file and writes the raw bytes of the
 * current record. Open copies one record's worth of bytes into that same record and requests one
 * redraw. A scripted dialog object hands out chosen names and yes/no answers in order, and once
 * its names run out the dialog counts as cancelled. Failed reads and writes surface as FileError,
 * carrying the file name and the system's reason.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "files/MeasurementFile.h"
#include "toolkit/ScriptedDialogs.h"

using files::FileError;
using files::TMeasurementFile;
using protocol::SamplingDataType;
namespace fs = std::filesystem;

namespace {

std::vector<char> Bytes(const SamplingDataType& d)
{
    // Takes the record's raw object bytes, padding included, so files and records are compared
    // byte for byte.
    const auto* p = reinterpret_cast<const char*>(&d);
    return {p, p + sizeof d};
}

// A record whose every byte depends on a seed, so that records are told apart byte by byte.
std::unique_ptr<SamplingDataType> Patterned(unsigned seed)
{
    auto d = std::make_unique<SamplingDataType>();
    auto* p = reinterpret_cast<unsigned char*>(d.get());
    for (std::size_t i = 0; i < sizeof *d; ++i)
        p[i] = static_cast<unsigned char>((i * 31 + seed) & 0xFF);
    return d;
}

std::vector<char> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file, and a file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<char>& bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the caller goes on.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The save and open commands on a current measurement, in a fresh folder.
struct Fixture {
    fs::path dir;
    std::unique_ptr<SamplingDataType> current = Patterned(1);
    toolkit::ScriptedDialogs dialogs;
    std::array<std::string, 51> dString{};
    int refreshes = 0;
    // Declared after current, dialogs and dString because it refers to them, and members are built
    // in declaration order. The callback counts redraw requests.
    TMeasurementFile file{*current, dialogs, dString, [this] { ++refreshes; }};

    Fixture()
    {
        std::string templ = (fs::temp_directory_path() / "kqm3-XXXXXX").string();
        // mkdtemp replaces XXXXXX in place and creates the folder, hence the writable copy of the
        // template.
        dir = mkdtemp(templ.data());
        // The overwrite question takes its text from index 18, so a distinct text lets the test
        // recognise it.
        dString[18] = "The file already exists. Overwrite it?";
    }
    ~Fixture() { fs::remove_all(dir); }
    std::string at(const std::string& name) const { return (dir / name).string(); }
};

} // namespace

TEST(MeasurementFile, ExtensionRuleKeepsTheSevenSpellingsAndAppendsOtherwise)
{
    struct Case {
        const char* name;
        const char* saved;
    } cases[] = {
        {"meas", "meas.kqm3"},
        {"TestFile", "TestFile.kqm3"},
        {"meas.kqm3", "meas.kqm3"},
        {"meas.KQM3", "meas.KQM3"},
        {"meas.Kqm3", "meas.Kqm3"},
        {"meas.KQm3", "meas.KQm3"},
        {"meas.kQM3", "meas.kQM3"},
        {"meas.kqM3", "meas.kqM3"},
        {"meas.KqM3", "meas.KqM3"},
        // The eighth case variant is not accepted.
        {"meas.kQm3", "meas.kQm3.kqm3"},
        {"meas.kqm3.txt", "meas.kqm3.txt.kqm3"},
        {".kqm3", ".kqm3"},
        {"kqm3", "kqm3.kqm3"},
        {"", ".kqm3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(files::WithMeasurementExtension(c.name), c.saved) << c.name;
        // A name has the extension exactly when adding it changes nothing.
        EXPECT_EQ(files::HasMeasurementExtension(c.name), std::string(c.name) == c.saved) << c.name;
    }
}

TEST(MeasurementFile, SaveWritesTheRecordUnderTheSettledName)
{
    Fixture f;
    // Each click consumes the next name in order: a bare name, an accepted upper-case spelling and
    // the rejected eighth spelling.
    f.dialogs.saveNames = {f.at("meas"), f.at("up.KQM3"), f.at("odd.kQm3")};
    for (int i = 0; i < 3; ++i)
        f.file.sSpeedButton21Click();
    for (const char* name : {"meas.kqm3", "up.KQM3", "odd.kQm3.kqm3"})
        EXPECT_EQ(ReadAll(f.dir / name), Bytes(*f.current)) << name;
    // The bare chosen name itself is never written.
    EXPECT_FALSE(fs::exists(f.dir / "meas"));
    // The dialog keeps the final, extended name.
    EXPECT_EQ(f.file.SaveDialog1.FileName, f.at("odd.kQm3.kqm3"));
    // The dialog starts with "TestFile", then with the name last saved.
    EXPECT_EQ(f.dialogs.saveInitialNames,
              (std::vector<std::string>{"TestFile", f.at("meas.kqm3"), f.at("up.KQM3")}));
    EXPECT_TRUE(f.dialogs.messages.empty());
    // Saving changes neither the measurement nor the views.
    EXPECT_EQ(Bytes(*f.current), Bytes(*Patterned(1)));
    EXPECT_EQ(f.refreshes, 0);
}

TEST(MeasurementFile, OverwritingAsksFirstAndNoLeavesTheFileAlone)
{
    Fixture f;
    const std::vector<char> old(100, 'x');
    // This is the name the first save will settle on, so that save must ask.
    WriteAll(f.dir / "meas.kqm3", old);
    // A file named like the chosen name before the extension was added is no reason to ask.
    WriteAll(f.dir / "other", old);

    f.dialogs.saveNames = {f.at("meas"), f.at("other")};
    // Only one answer (No) is scripted, because the second save must not ask at all.
    f.dialogs.answers = {false};
    f.file.sSpeedButton21Click();
    f.file.sSpeedButton21Click();
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.dialogs.messages[0].kind, toolkit::ScriptedDialogs::Message::Question);
    EXPECT_EQ(f.dialogs.messages[0].text, f.dString[18]);
    EXPECT_EQ(f.dialogs.messages[0].caption, f.dString[19]);
    EXPECT_EQ(ReadAll(f.dir / "meas.kqm3"), old);
    // "other" became other.kqm3, which did not exist, so it was written without a question.
    EXPECT_EQ(ReadAll(f.dir / "other.kqm3"), Bytes(*f.current));

    f.dialogs.saveNames = {f.at("meas.kqm3")};
    f.dialogs.answers = {true};
    f.file.sSpeedButton21Click();
    EXPECT_EQ(ReadAll(f.dir / "meas.kqm3"), Bytes(*f.current));

    // Cancelling the dialog does nothing.
    f.file.sSpeedButton21Click();
    // The count went up only by the accepted overwrite question, and the cancelled dialog added
    // nothing.
    EXPECT_EQ(f.dialogs.messages.size(), 2u);
}

TEST(MeasurementFile, OpenReadsTheFirstRecordAndSavingAgainGivesTheSameFile)
{
    Fixture f;
    const auto stored = Patterned(7);
    std::vector<char> longer = Bytes(*stored);
    longer.push_back('!');
    // The file is one byte longer than a record and has a foreign extension, so open neither
    // checks the name nor needs the file to end right after the record.
    WriteAll(f.dir / "long.txt", longer);

    f.dialogs.openNames = {f.at("long.txt")};
    f.file.sSpeedButton22Click();
    EXPECT_EQ(Bytes(*f.current), Bytes(*stored));
    EXPECT_EQ(f.refreshes, 1);

    f.dialogs.saveNames = {f.at("again")};
    f.file.sSpeedButton21Click();
    // Saving again reproduces exactly the bytes that were opened.
    EXPECT_EQ(ReadAll(f.dir / "again.kqm3"), Bytes(*stored));

    // Cancelling the dialog neither reads nor redraws.
    f.file.sSpeedButton22Click();
    EXPECT_EQ(f.refreshes, 1);
    // Each open dialog starts with the name chosen last.
    EXPECT_EQ(f.dialogs.openInitialNames, (std::vector<std::string>{"", f.at("long.txt")}));
}

TEST(MeasurementFile, AFailedOpenLeavesTheMeasurementAsItWasAndRequestsNoRedraw)
{
    Fixture f;
    std::vector<char> shortFile = Bytes(*Patterned(9));
    shortFile.pop_back();
    WriteAll(f.dir / "short.kqm3", shortFile);
    WriteAll(f.dir / "empty.kqm3", {});
    // The three bad inputs are a file one byte short, an empty file and a folder that carries the
    // extension.
    fs::create_directory(f.dir / "folder.kqm3");

    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"short.kqm3", "Read beyond end of file"},
        {"empty.kqm3", "Read beyond end of file"},
        {"missing.kqm3", "No such file or directory"},
        {"folder.kqm3", "Is a directory"},
    };
    for (const auto& c : cases) {
        f.dialogs.openNames = {f.at(c.name)};
        try {
            f.file.sSpeedButton22Click();
            ADD_FAILURE() << c.name << " opened";
        } catch (const FileError& e) {
            // The message must hold both the system's reason and the file name.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
        }
        // After each failure the record still holds the seed-1 pattern it started with.
        EXPECT_EQ(Bytes(*f.current), Bytes(*Patterned(1))) << c.name;
    }
    // No failed open requested a redraw.
    EXPECT_EQ(f.refreshes, 0);
}

TEST(MeasurementFile, CommandLineOpensOnlyAFirstArgumentWithTheExtension)
{
    Fixture f;
    const auto stored = Patterned(3);
    WriteAll(f.dir / "m.KqM3", Bytes(*stored));
    WriteAll(f.dir / "notes.txt", Bytes(*stored));

    struct Case {
        std::vector<std::string> arguments;
        bool opens;
    } cases[] = {
        {{}, false},
        {{f.at("notes.txt")}, false},
        {{f.at("notes.txt"), f.at("m.KqM3")}, false},
        {{f.at("m.KqM3")}, true},
        {{"  " + f.at("m.KqM3") + " \t"}, true},
        {{" \"" + f.at("m.KqM3") + "\" "}, true},
        {{"\""}, false},
    };
    for (const auto& c : cases) {
        // A fresh fixture per case, so each starts from the seed-1 record with no redraws counted.
        Fixture g;
        g.file.OpenCommandLineFile(c.arguments);
        EXPECT_EQ(Bytes(*g.current), Bytes(c.opens ? *stored : *Patterned(1)))
            << testing::PrintToString(c.arguments);
        EXPECT_EQ(g.refreshes, c.opens ? 1 : 0) << testing::PrintToString(c.arguments);
        EXPECT_TRUE(g.dialogs.messages.empty());
    }
    // A named file that cannot be read is an error for the program's error report.
    EXPECT_THROW(f.file.OpenCommandLineFile({f.at("gone.kqm3")}), FileError);
    // The failing command-line open requested no redraw either.
    EXPECT_EQ(f.refreshes, 0);
}

TEST(MeasurementFile, WriteFailuresAreReportedNotSwallowed)
{
    Fixture f;
    try {
        // The parent folders do not exist, so opening the file for writing fails.
        files::WriteMeasurementFile(f.at("no/such/folder.kqm3"), *f.current);
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
    }
    // A full device fails the write (or the close), never silently.
    if (fs::exists("/dev/full")) {
        try {
            files::WriteMeasurementFile("/dev/full", *f.current);
            ADD_FAILURE() << "wrote to a full device";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos);
        }
    }
}

TEST(MeasurementFile, DialogFilterTurnsDescriptionAndPatternPairsIntoTheDialogsForm)
{
    // A description|pattern pair becomes "description (pattern)", even when the description names
    // the extension without its star.
    EXPECT_EQ(files::DialogFilter("RVM5526 Test File(.kqm3)|*.kqm3"),
              "RVM5526 Test File(.kqm3) (*.kqm3)");
    // Pairs are joined with ";;", the separator Qt file dialogs use between filters.
    EXPECT_EQ(files::DialogFilter("A|*.a|B|*.b"), "A (*.a);;B (*.b)");
    // A description that already names its pattern does not get it twice.
    EXPECT_EQ(files::DialogFilter("CSV File(*.csv)|*.csv|All files(*.*)|*.*"),
              "CSV File(*.csv);;All files(*.*)");
}
