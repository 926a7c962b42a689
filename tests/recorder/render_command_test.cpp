// modbus-recorder render: arguments, the picture's layout and the printed panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "RecorderFixture.h"
#include "canvas/RecordingCanvas.h"
#include "recorder/RecordFile.h"
#include "recorder/RenderCommand.h"
#include "tests/ProgramRun.h"

using namespace recorder_test;

namespace {

// Test harness for RunRenderCommand. The backend draws on a RecordingCanvas so drawing calls can
// be inspected. Its saver only records each path it is asked to write. out and err collect
// everything the command prints, so each Render instance holds the results of one run.
struct Render {
    std::vector<std::string> saved;
    recorder::RenderBackend backend{[](int w, int h) { return std::make_unique<canvas::RecordingCanvas>(w, h); },
                                    [this](const canvas::Canvas&, const std::string& path) {
                                        saved.push_back(path);
                                        // The save reports failure only for paths that contain
                                        // "unwritable", which lets a test reach the command's
                                        // write-failure branch without touching the disk.
                                        return path.find("unwritable") == std::string::npos;
                                    }};
    std::ostringstream out, err;
    int run(std::vector<std::string> args) { return recorder::RunRenderCommand(args, out, err, backend); }
};

// A record file of `count` samples written as the recorder writes it.
void WriteRecording(const std::string& path, int count)
{
    recorder::RecorderState state;
    recorder::InitializeRecorder(state, 3000);
    auto& r = state.RecordControl;
    for (int s = 0; s < count; ++s) {
        for (int c = 0; c < 12; ++c)
            r.Values[c][s] = static_cast<float>(10 * c + s % 50);
        // Times advance by 1/86400 per sample from 46000.5, which is one second per sample if the
        // unit is days.
        r.Times[s] = 46000.5 + s / 86400.0;
    }
    // Count is set only after the arrays are filled, and the same count is passed to Save.
    r.Count = count;
    recorder::RecordWriter writer;
    std::array<std::string, 12> names, units;
    units.fill("V");
    // The writer is driven in the order Prepare, Create, WriteFirstBlock, Save, Close, and this
    // test keeps that order.
    writer.Prepare(names, units, 0);
    writer.Create(path);
    writer.WriteFirstBlock();
    writer.Save(r, count);
    writer.Close();
}

} // namespace

TEST(RenderCommand, WrongArgumentsGiveExitTwo)
{
    // Each argument list either lacks something the command needs (an input, --out or its value),
    // names a file it will not take, names two inputs, or gives an option a value the command
    // refuses.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a.kqb"},
        {"a.txt", "--out", "x.png"},
        {"a.kqb", "--out", "x.png", "--size", "100x100"},
        {"a.kqb", "--out", "x.png", "--step", "0"},
        {"a.kqb", "--out", "x.png", "--offset", "-1"},
        {"a.kqb", "--out", "x.png", "--range", "3"},
        {"a.kqb", "--out", "x.png", "--zoom", "2"},
        {"a.kqb", "b.kqb", "--out", "x.png"},
        {"a.kqb", "--out"},
    };
    for (const auto& args : cases) {
        Render r;
        // PrintToString puts the offending argument list into the failure message.
        EXPECT_EQ(r.run(args), 2) << testing::PrintToString(args);
        EXPECT_NE(r.err.str().find("usage:"), std::string::npos);
        // An empty saved list proves the backend was never asked to write a picture for bad
        // arguments.
        EXPECT_TRUE(r.saved.empty());
    }
    Render help;
    // --help is not an error: it exits 0 and prints the usage on out, which names --stats.
    EXPECT_EQ(help.run({"--help"}), 0);
    EXPECT_NE(help.out.str().find("--stats"), std::string::npos);
}

TEST(RenderCommand, DrawsTheOpenChartAndPrintsThePanels)
{
    TempDir dir;
    const std::string file = dir / "r.kqb";
    WriteRecording(file, 1500);

    Render r;
    ASSERT_EQ(r.run({file, "--out", dir / "r.png", "--size", "600x400", "--step", "2", "--stats"}), 0) << r.err.str();
    EXPECT_EQ(r.saved, std::vector<std::string>{dir / "r.png"});
    // 600 - 25 - 250 = 325 columns of every second sample from the last (1499).
    EXPECT_EQ(r.out.str().substr(0, r.out.str().find("Start:")), "Display Step:2\nDispaly Length:325\n");
    EXPECT_NE(r.out.str().find("Total records:1500\n"), std::string::npos);

    Render fails;
    // A missing input file gives exit code 1 and some message on err, not the usage exit code 2.
    EXPECT_EQ(fails.run({dir / "missing.kqb", "--out", dir / "m.png"}), 1);
    EXPECT_FALSE(fails.err.str().empty());
    Render unwritable;
    // The backend's failed save turns into exit code 1 and a "cannot write" message.
    EXPECT_EQ(unwritable.run({file, "--out", dir / "unwritable.png"}), 1);
    EXPECT_NE(unwritable.err.str().find("cannot write"), std::string::npos);
}

// Run without a session (as root, over ssh, in CI: no XDG_RUNTIME_DIR), the program's
// render writes nothing on stderr but its own messages: here, none.
TEST(RenderCommand, WithoutASessionPrintsOnlyItsOwnMessages)
{
    TempDir dir;
    const std::string file = dir / "r.kqb";
    WriteRecording(file, 100);
    // XDG_RUNTIME_DIR is removed before the program is started, so the render runs without a
    // session.
    unsetenv("XDG_RUNTIME_DIR");
    const auto run = test_support::RunProgram("modbus-recorder", {"render", file, "--out", dir / "r.png"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Any stray line on stderr fails the test, not just an error message.
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Total records:100"), std::string::npos) << run.out;
}

TEST(RenderCommand, PictureLayout)
{
    recorder::RecorderState state;
    recorder::InitializeRecorder(state, 100);
    auto& o = state.OpenControl;
    for (int s = 0; s < 100; ++s)
        o.Values[0][s] = 50;
    // Active is -1 and LastIndex is 99: all 100 samples of channel 0 are filled, each with 50.
    o.Active = -1;
    o.LastIndex = 99;
    Render r;
    recorder::ChartStateType chart;
    for (bool stats : {false, true}) {
        chart.StatsShown = stats;
        auto picture = recorder::RenderOpenChart(o, chart, 800, 500, r.backend);
        auto& rec = static_cast<canvas::RecordingCanvas&>(*picture);
        const auto copies = rec.ofKind(canvas::DrawOp::Kind::Copy);
        // Exactly two Copy operations are expected: the chart area and the right-hand panel.
        ASSERT_EQ(copies.size(), 2u);
        // The right panel is 250 pixels wide with statistics and 50 without. With statistics the
        // chart therefore spans x = 25 to 550 on the 800-wide picture.
        const int right = stats ? 250 : 50;
        EXPECT_EQ(copies[0]->rect, (canvas::Rect{25, 0, 800 - right, 500}));
        EXPECT_EQ(copies[1]->rect, (canvas::Rect{800 - right, 0, 800, 500}));
        // ChA's pen marker beside its first point: 50 x 2 x (468 / 500) above the bottom line.
        const int y = 484 - static_cast<int>(std::nearbyint(100 * 468 / 500.0)) - 7;
        const auto fills = rec.ofKind(canvas::DrawOp::Kind::FillRect);
        EXPECT_TRUE(std::any_of(fills.begin(), fills.end(), [&](const canvas::DrawOp* f) {
            return f->rect == canvas::Rect{0, y, 25, y + 14};
        }));
    }
}
