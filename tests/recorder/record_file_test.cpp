// The .kqb record file: layout, New, the save tick's block rule and Open.
#include <gtest/gtest.h>

#include <limits>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "RecorderFixture.h"
#include "recorder/RecordFile.h"

using namespace recorder_test;
using recorder::RecordBlockType;

namespace {

// The file is read as consecutive raw blocks; a short read at the end stops the loop, so a partial
// block is dropped.
std::vector<RecordBlockType> Blocks(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<RecordBlockType> blocks;
    RecordBlockType b;
    while (in.read(reinterpret_cast<char*>(&b), sizeof b))
        blocks.push_back(b);
    return blocks;
}

// A live recording of n samples: value of channel k at sample s is k * 1e6 + s.
struct Recording {
    recorder::RecorderState state;
    explicit Recording(int capacity = 5000) { recorder::InitializeRecorder(state, capacity); }
    // Samples from to to-1 are written on all 12 channels, for example channel 11 at sample 1500
    // holds 11001500. Every value stays below 2^24, so a float holds it exactly and the tests can
    // compare with ==. Samples are one second apart in days.
    void fill(int from, int to)
    {
        auto& r = state.RecordControl;
        for (int s = from; s < to; ++s) {
            for (int k = 0; k < 12; ++k)
                r.Values[k][s] = static_cast<float>(k * 1000000 + s);
            r.Times[s] = 46000 + s / 86400.0;
        }
        // Count becomes the number of samples filled so far.
        r.Count = to;
    }
};

} // namespace

TEST(RecordFile, NamesArePaddedCutAndTrimmed)
{
    char field[100];
    recorder::PadName("  Pump 1 ", field);
    // Leading and trailing spaces are kept in the field, and the rest of the field is padded with
    // spaces.
    EXPECT_EQ(std::string(field, 9), "  Pump 1 ");
    EXPECT_EQ(field[99], ' ');
    EXPECT_EQ(recorder::FieldToString(field), "Pump 1");
    // A name of 150 characters is cut to the field's 100.
    recorder::PadName(std::string(150, 'x'), field);
    EXPECT_EQ(recorder::FieldToString(field), std::string(100, 'x'));
    field[5] = '\t';
    field[99] = '\0';
    // A NUL in the last byte ends the text there, while the tab inside is kept, which gives 99
    // characters.
    EXPECT_EQ(recorder::FieldToString(field).size(), 99u);
}

// "a.kQb" gets ".kqb" appended because it is not one of the seven kept spellings. A name with no
// extension, another extension, or "kqb" with no dot gets ".kqb" appended too.
TEST(RecordFile, ExtensionIsAppendedUnlessOneOfSevenSpellings)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a.kqb", "a.kqb"}, {"a.KQB", "a.KQB"}, {"a.Kqb", "a.Kqb"},         {"a.KQb", "a.KQb"},
        {"a.kQB", "a.kQB"}, {"a.kqB", "a.kqB"}, {"a.KqB", "a.KqB"},         {"a", "a.kqb"},
        {"a.kQb", "a.kQb.kqb"}, {"a.csv", "a.csv.kqb"}, {"kqb", "kqb.kqb"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(recorder::WithRecordExtension(in), out) << in;
}

TEST(RecordFile, NewFileIsOneBlankBlockAndAskedBeforeOverwriting)
{
    RecorderFixture f(Settings("A"));
    f.recSet().PlaceEdit[0].setText("Line 1");
    // Item index 5 is stored in the new file's SampleStepIndex.
    f.recSet().ComboBox13.setItemIndex(5);
    f.dialogs.saveNames.push_back(f.dir / "new");
    f.form().SeSkinSpeedButton1.click();
    const std::string path = f.dir / "new.kqb";
    // A new file is exactly one block, 58408 bytes, with Count 0 and every value and time zero.
    ASSERT_EQ(fs::file_size(path), 58408u);
    const RecordBlockType b = Blocks(path).at(0);
    EXPECT_EQ(b.Count, 0);
    EXPECT_EQ(b.SampleStepIndex, 5);
    EXPECT_EQ(b.Values[11][999], 0.0f);
    EXPECT_EQ(b.Times[0], 0.0);
    EXPECT_EQ(std::string(b.PlaceName[0], 100), "Line 1" + std::string(94, ' '));
    EXPECT_EQ(f.state().RecordControl.Active, -1);
    EXPECT_EQ(f.state().RecordControl.FileName, path);
    EXPECT_EQ(f.state().RecordControl.PlaceName[0].size(), 100u);
    EXPECT_TRUE(f.form().SeSkinSpeedButton8.enabled());

    // The same name again: No keeps the file, Yes starts it afresh.
    WriteText(path, std::string(3 * 58408, 'x'));
    f.dialogs.saveNames.push_back(path);
    f.dialogs.answers.push_back(false);
    f.form().SeSkinSpeedButton1.click();
    ASSERT_EQ(f.dialogs.messages.back().text, recorder::kOverwrite);
    EXPECT_EQ(f.dialogs.messages.back().caption, "File exists");
    EXPECT_EQ(fs::file_size(path), 3 * 58408u);
    f.dialogs.saveNames.push_back(path);
    f.dialogs.answers.push_back(true);
    f.form().SeSkinSpeedButton1.click();
    EXPECT_EQ(fs::file_size(path), 58408u);

    // A folder that cannot hold the file: the error is raised, nothing is attached.
    RecorderFixture g(Settings("A"));
    g.dialogs.saveNames.push_back(g.dir / "missing/x.kqb");
    // The error comes out of the click itself, and the recorder state stays as it was.
    EXPECT_THROW(g.form().SeSkinSpeedButton1.click(), recorder::RecordFileError);
    EXPECT_EQ(g.state().RecordControl.Active, 0);
    EXPECT_FALSE(g.form().SeSkinSpeedButton8.enabled());
}

// Whatever sample counts each save carries, block i lands at byte offset i blocks into the file.
// For example, saves at 500 and then 3600 give four blocks, and block 3 holds samples 3000 to 3599
// followed by zeros. A count of exactly 1000 writes a second, empty block.
TEST(RecordFile, SavesKeepBlockIAtPositionIWhateverTheCrossings)
{
    struct Case {
        const char* name;
        std::vector<int> saves; // sample counts at each save
        int blocks;
    };
    const Case cases[] = {
        {"1500 in one save", {1500}, 2},
        {"twice inside one block", {200, 700}, 1},
        {"one crossing per save", {700, 1300, 2100}, 3},
        {"three crossings in one save", {500, 3600}, 4},
        {"exactly at a boundary", {1000}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Recording rec;
        recorder::RecordWriter w;
        w.Prepare({}, {}, 1);
        w.Create(dir / "r.kqb");
        w.WriteFirstBlock();
        int done = 0;
        for (int n : c.saves) {
            // Only the samples new since the last save are filled before each save.
            rec.fill(done, n);
            done = n;
            w.Save(rec.state.RecordControl, n);
        }
        const auto blocks = Blocks(dir / "r.kqb");
        ASSERT_EQ(static_cast<int>(blocks.size()), c.blocks);
        for (int i = 0; i < c.blocks; ++i)
            for (int j = 0; j < 1000; ++j) {
                // Each block holds 1000 slots, so slot j of block i is sample i*1000+j.
                const int s = i * 1000 + j;
                // Slots past the last sample must read zero.
                const float want = s < done ? static_cast<float>(11 * 1000000 + s) : 0.0f;
                ASSERT_EQ(blocks[i].Values[11][j], want) << "block " << i << " slot " << j;
            }
        EXPECT_EQ(blocks.back().Count, done);
        recorder::RecorderState opened;
        recorder::InitializeRecorder(opened, 5000);
        recorder::ReadRecordFile(dir / "r.kqb", opened.OpenControl);
        EXPECT_EQ(opened.OpenControl.LastIndex, done - 1);
        EXPECT_EQ(opened.OpenControl.Values[3][done - 1], static_cast<float>(3 * 1000000 + done - 1));
    }
}

TEST(RecordFile, OpenShowsNamesStatusAndLimits)
{
    // The open buffers hold 3000 samples, fewer than the big file written below.
    RecorderFixture f(Settings("A"), 3000);
    const std::string path = f.dir / "one.kqb";
    {
        recorder::RecordWriter w;
        w.Prepare({"  Boiler  ", "Pump"}, {"kW"}, 2);
        w.Create(path);
        w.WriteFirstBlock();
    }
    // Count 0: nothing to show.
    f.form().CommandLineOpen(" \"" + path + "\" ");
    auto& o = f.state().OpenControl;
    EXPECT_EQ(o.LastIndex, -1);
    EXPECT_EQ(o.Active, -1);
    // Names are trimmed when the file is opened.
    EXPECT_EQ(o.PlaceName[0], "Boiler");
    EXPECT_EQ(o.UnitName[0], "kW");
    EXPECT_EQ(f.form().OpenNames[1].caption(), "Pump");
    EXPECT_EQ(f.form().StatusBar1.panelText(2), "Start: 0");
    EXPECT_EQ(f.form().StatusBar1.panelText(3), "End: 0");
    EXPECT_EQ(f.form().PageControl1.activePage(), recorder::TForm1::kOpenPage);
    EXPECT_TRUE(f.form().OpenToolbar.visible());

    // Four blocks and a count of 4000 into buffers of 3000: three are read, the user is told.
    Recording rec(4000);
    rec.fill(0, 4000);
    const std::string big = f.dir / "big.kqb";
    {
        recorder::RecordWriter w;
        w.Prepare({}, {}, 2);
        w.Create(big);
        w.WriteFirstBlock();
        w.Save(rec.state.RecordControl, 3999);
    }
    // A torn tail (not a whole block) is ignored.
    {
        // Four bytes are appended after the last whole block.
        std::ofstream(big, std::ios::binary | std::ios::app) << "torn";
    }
    f.dialogs.openNames.push_back(big);
    f.form().SeSkinSpeedButton2.click();
    // Reading stops at the buffer's 3000 samples, so LastIndex is 2999.
    EXPECT_EQ(o.LastIndex, 2999);
    EXPECT_EQ(o.Values[0][2999], 2999.0f);
    ASSERT_FALSE(f.dialogs.messages.empty());
    EXPECT_NE(f.dialogs.messages.back().text.find("only the first 3 (3000 samples)"), std::string::npos);
    EXPECT_EQ(f.form().StatusBar1.panelText(2), "Start: " + recorder::DateTimeText(46000));
    // Not a record file name on the command line: nothing is opened, and the window says so.
    o.Active = 0;
    const std::size_t said = f.dialogs.messages.size();
    f.form().CommandLineOpen("notes.txt");
    EXPECT_EQ(o.Active, 0);
    ASSERT_EQ(f.dialogs.messages.size(), said + 1);
    EXPECT_EQ(f.dialogs.messages.back().text,
              "\"notes.txt\" was not opened: modbus-recorder opens record files (.kqb).");
    // A missing file given directly to LoadRecordFile raises an exception, while CommandLineOpen
    // reports a bad name with a message.
    EXPECT_THROW(f.form().LoadRecordFile(f.dir / "absent.kqb"), recorder::RecordFileError);
}

TEST(RecordFile, DamagedTimesShowAsNone)
{
    // Times no clock gives (a damaged file's) show as no time, never as a made-up date.
    const double times[] = {1e30, -1e30, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(), 2958466.0};
    for (double t : times) {
        RecorderFixture f(Settings("A"), 1000);
        Recording rec(1000);
        rec.fill(0, 10);
        // Only the first and last times are damaged, and they are the ones the Start and End
        // panels show.
        rec.state.RecordControl.Times[0] = t;
        rec.state.RecordControl.Times[9] = t;
        const std::string path = f.dir / "damaged.kqb";
        {
            recorder::RecordWriter w;
            w.Prepare({}, {}, 2);
            w.Create(path);
            w.WriteFirstBlock();
            w.Save(rec.state.RecordControl, 10);
        }
        f.form().LoadRecordFile(path);
        EXPECT_EQ(f.form().StatusBar1.panelText(2), "Start: 0") << t;
        EXPECT_EQ(f.form().StatusBar1.panelText(3), "End: 0") << t;
    }
}
