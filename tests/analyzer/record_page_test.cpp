// The Record page of the main window: a record saved before any recording, the zoom
// button, and a record file (or a file of another kind) named on the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "analyzer/MainForm.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

namespace fs = std::filesystem;

namespace {

// Drives the analyzer main form TForm1 on a virtual event loop with scripted dialogs. Time moves
// only when a test calls advance, and save dialogs answer with the names queued in saveNames.
// RecordPageFixture builds the state, loop, dialogs and form in declaration order, because the
// form takes the first three by reference. It then makes a private temp directory and calls
// FormCreate; its destructor removes that directory. Each test clicks a speed button or calls
// OpenCommandLineFiles, then inspects the state, the saved file or the messages the dialogs
// collected.
struct RecordPageFixture {
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState state;
    analyzer::TForm1 form{state, loop, dialogs};
    fs::path dir;

    RecordPageFixture() {
        std::string templ = (fs::temp_directory_path() / "record-page-XXXXXX").string();
        dir = mkdtemp(templ.data());
        form.FormCreate();
    }
    ~RecordPageFixture() { fs::remove_all(dir); }
};

TEST(RecordPage, ARecordSavedBeforeAnyRecordingIsEmptyAtTheStartUpZoomAndTime) {
    RecordPageFixture f;
    // The name is given without an extension, and the file appears as empty.kqr3, so the save adds
    // the extension.
    f.dialogs.saveNames.push_back((f.dir / "empty").string());
    f.form.SpeedButton(16).click();
    const fs::path path = f.dir / "empty.kqr3";
    // The file is the raw RecordFileType, so its size must match exactly.
    ASSERT_EQ(fs::file_size(path), sizeof(protocol::RecordFileType));
    auto file = std::make_unique<protocol::RecordFileType>();
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char *>(file.get()), sizeof *file);
    // The data field carries the virtual loop's time at the moment of saving.
    EXPECT_EQ(file->data, f.loop.now());
    EXPECT_EQ(+file->RecordData.Total_Record_quantity, 0u);
    // 64 is the Display_Number at start-up, before any recording.
    EXPECT_EQ(+file->RecordData.Display_Number, 64);
    const auto &r = file->RecordData;
    for (const std::int16_t *s :
         {r.U1_Sampling, r.I1_Sampling, r.U2_Sampling, r.I2_Sampling, r.U3_Sampling, r.I3_Sampling})
        EXPECT_TRUE(
            std::all_of(s, s + protocol::kRecordSamples, [](std::int16_t v) { return v == 0; }));
}

TEST(RecordPage, ZoomButtonStepsTheRecordingsWindowAndAsksForARedraw) {
    RecordPageFixture f;
    int redraws = 0;
    f.form.RefreshRecordView = [&] { ++redraws; };
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        f.form.SpeedButton(25).click();
        seen.push_back(f.state.RecordData.Display_Number);
    }
    // Each click doubles Display_Number from 64, and the fourth click wraps 512 back to 64.
    EXPECT_EQ(seen, (std::vector<int>{128, 256, 512, 64}));
    // The redraw is deferred: four clicks at the same instant yield a single redraw, and only
    // after the loop advances by 20.
    f.loop.advance(20);
    EXPECT_EQ(redraws, 1);
}

TEST(RecordPage, ARecordFileOnTheCommandLineOpensIntoTheRecordView) {
    RecordPageFixture f;
    f.state.RecordData.Total_Record_quantity = 2048;
    f.state.RecordData.Point_Start = 1000;
    f.state.RecordData.U3_Sampling[5] = 123;
    f.form.RecordFile.Save((f.dir / "r.KqR3").string());
    // Clearing these values after the save means that only a successful open can bring them back.
    f.state.RecordData.Total_Record_quantity = 0;
    f.state.RecordData.U3_Sampling[5] = 0;
    const auto measurementBefore = f.state.Sampling_Data.TestTime;

    // The argument wraps the path in spaces and quotes and uses a mixed-case extension; the open
    // must strip the former and accept the latter.
    f.form.OpenCommandLineFiles({" \"" + (f.dir / "r.KqR3").string() + "\" "});
    EXPECT_EQ(+f.state.RecordData.Total_Record_quantity, 2048u);
    EXPECT_EQ(+f.state.RecordData.U3_Sampling[5], 123);
    // Point_Start of 1000 comes back as the scrollbar position.
    EXPECT_EQ(f.form.Frame_Record.sScrollBar1.position(), 1000);
    // Opening a record must leave the measurement data as it was.
    EXPECT_EQ(+f.state.Sampling_Data.TestTime, measurementBefore);
    EXPECT_TRUE(f.form.Timer_Updata_Record_Display.enabled());
}

// A file the analyzer does not open, named on the command line: the window starts and
// says so, naming it, and shows neither a recording nor a measurement from it.
TEST(RecordPage, AFileOfAnotherKindOnTheCommandLineIsNamedNotOpened) {
    RecordPageFixture f;
    const fs::path notes = f.dir / "notes.txt";
    std::ofstream(notes) << "not a recording\n";
    const auto recordBefore = f.state.RecordData.Total_Record_quantity;
    const auto measurementBefore = f.state.Sampling_Data.TestTime;

    f.form.OpenCommandLineFiles({notes.string()});
    // Exactly one message is raised, and it is an error that quotes the full path.
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.dialogs.messages[0].kind, toolkit::ScriptedDialogs::Message::Error);
    EXPECT_EQ(f.dialogs.messages[0].text, "\"" + notes.string() +
                                              "\" was not opened: power-analyzer opens measurement files (.kqm3) "
                                              "and record files (.kqr3).");
    EXPECT_EQ(+f.state.RecordData.Total_Record_quantity, +recordBefore);
    EXPECT_EQ(+f.state.Sampling_Data.TestTime, +measurementBefore);

    // Without a file nothing is said.
    f.form.OpenCommandLineFiles({});
    // An empty list adds no message, so the count stays at one.
    EXPECT_EQ(f.dialogs.messages.size(), 1u);
}

} // namespace
