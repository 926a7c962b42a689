/*
 * Tests the main form's live view with measurement files. The fixture gives the form a fresh
 * temporary folder, recording canvases in place of real drawing surfaces, command-line arguments
 * the test sets, and a counter around the live-view redraw. Everything runs on a virtual clock, so
 * timed redraws happen only when the test advances it. The measurement state is compared byte for
 * byte with the record stored in a file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/display/Measurement.h"
#include "analyzer/MainForm.h"
#include "canvas/PrintText.h"
#include "canvas/RecordingCanvas.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

namespace fs = std::filesystem;
using canvas::RecordingCanvas;

namespace {

// Reads the whole file as raw bytes, so a saved file can be compared with the file it came from.
std::vector<char> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Views the record's whole object representation, so equality means every byte of the record
// matches, not only chosen fields.
std::vector<char> Bytes(const protocol::SamplingDataType& d)
{
    const auto* p = reinterpret_cast<const char*>(&d);
    return {p, p + sizeof d};
}

// The main form without a port, its live view on recording surfaces, in a fresh folder.
struct LiveFormFixture {
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState state;
    analyzer::TForm1 form{state, loop, dialogs};
    fs::path dir;
    std::vector<std::string> arguments;
    int refreshes = 0;

    LiveFormFixture()
    {
        std::string templ = (fs::temp_directory_path() / "liveform-XXXXXX").string();
        dir = mkdtemp(templ.data());
        form.Frame_Test.SetFrameSize(1017, 620);
        // The hook swaps the real surfaces for recording canvases, so parameters() can search the
        // text that was drawn.
        form.CreateSurfaces = [this] {
            form.Frame_Test.CreateSurfaces(1280, 1024, [](int w, int h) {
                return std::make_unique<RecordingCanvas>(w, h);
            });
        };
        form.OpenCommandLineFile = [this] { form.MeasurementFile.OpenCommandLineFile(arguments); };
        // Counts each redraw and then still performs it, so the canvases hold what a real refresh
        // draws.
        form.RefreshLiveView = [this] {
            ++refreshes;
            form.Frame_Test.Refresh();
        };
    }
    ~LiveFormFixture() { fs::remove_all(dir); }

    std::string at(const std::string& name) const { return (dir / name).string(); }
    const RecordingCanvas& parameters() const
    {
        // The cast holds only because CreateSurfaces installed RecordingCanvas objects, so this
        // may be used only after FormCreate.
        return static_cast<const RecordingCanvas&>(*form.Frame_Test.Canvas_Parameter);
    }
};

} // namespace

TEST(LiveForm, AMeasurementFileOnTheCommandLineShowsAtOnceAndSavesIdentically)
{
    LiveFormFixture f;
    const auto stored = liveview_test::ThreePhaseMeasurement();
    stored->Wiring = 1; // 3P3W
    const fs::path path = f.dir / "m.kqm3";
    // The record is written raw, exactly as the form's own files hold it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(stored.get()), sizeof *stored);
    f.arguments = {path.string()};

    // Loading happens inside FormCreate, so the state already matches before any time passes.
    f.form.FormCreate();
    f.form.FormResize();
    EXPECT_EQ(Bytes(f.state.Sampling_Data), Bytes(*stored));
    // No redraw happens until the 150 ms merge delay has passed; then exactly one happens, and it
    // shows the 3P3W wiring that was set in the file.
    f.loop.advance(150);
    EXPECT_EQ(f.refreshes, 1);
    EXPECT_NE(f.parameters().findText("3P3W"), nullptr);
    EXPECT_EQ(f.form.sStatusBar1.panelText(2), canvas::TestTimeStatusText(stored->TestTime));

    f.dialogs.saveNames = {f.at("again")};
    // The save dialog is scripted with "again"; the file appears as again.kqm3 and is identical to
    // the file opened.
    f.form.SpeedButton(21).click();
    EXPECT_EQ(ReadAll(f.dir / "again.kqm3"), ReadAll(path));
}

TEST(LiveForm, OpeningAndClicksMergeIntoOneRedrawAndAFailedOpenRequestsNone)
{
    LiveFormFixture f;
    f.form.FormCreate();
    f.form.FormResize();
    f.loop.advance(1000);
    const int afterStart = f.refreshes;

    const auto stored = liveview_test::ThreePhaseMeasurement();
    std::ofstream(f.dir / "a.kqm3", std::ios::binary)
        .write(reinterpret_cast<const char*>(stored.get()), sizeof *stored);
    f.dialogs.openNames = {f.at("a.kqm3")};
    // The open and both clicks, the second one 100 ms later, cause no redraw yet; after the delay
    // they produce exactly one.
    f.form.SpeedButton(22).click();
    f.form.Frame_Test.PaintBox1.OnMouseDown(toolkit::MouseButton::Left, 0, 135, 10);
    f.loop.advance(100);
    f.form.Frame_Test.PaintBox2.OnMouseDown(toolkit::MouseButton::Left, 0, 160, 10);
    EXPECT_EQ(f.refreshes, afterStart);
    f.loop.advance(1000);
    EXPECT_EQ(f.refreshes, afterStart + 1);
    EXPECT_EQ(f.state.DisplayControl.Display_WAVE_U1_Index, 0);
    EXPECT_EQ(f.state.DisplayControl.Display_THD_Index, 1);

    // A 3-byte file is shorter than a record.
    std::ofstream(f.dir / "short.kqm3", std::ios::binary).write("abc", 3);
    f.dialogs.openNames = {f.at("short.kqm3")};
    // The failed open throws and leaves the display timer off, and the state still holds the
    // earlier file's record.
    EXPECT_THROW(f.form.SpeedButton(22).click(), files::FileError);
    EXPECT_FALSE(f.form.Timer_UpdataDisplay.enabled());
    EXPECT_EQ(Bytes(f.state.Sampling_Data), Bytes(*stored));
}
