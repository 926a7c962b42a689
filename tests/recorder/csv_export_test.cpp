// The recorder's CSV export: the lines of a live and an opened recording, NaN samples,
// the menu's dialog, questions and progress, write failures, and the export command's
// bytes.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <sstream>

#include "RecorderFixture.h"
#include "recorder/CsvExport.h"
#include "recorder/ExportCommand.h"
#include "recorder/MainForm.h"
#include "recorder/RecordFile.h"
#include "tests/files/CommaLocale.h"
#include "toolkit/EventLoop.h"

using namespace recorder_test;
using toolkit::ScriptedDialogs;

namespace {

std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> CrLfLines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

// A live recording of n samples: channel k of sample s holds k + s / 8 (exact in a
// float), sample s was taken at 2026-03-04 05:06:00 plus s seconds.
struct Live {
    recorder::RecorderState state;
    explicit Live(int n, int capacity = 5000) {
        recorder::InitializeRecorder(state, capacity);
        auto &r = state.RecordControl;
        for (int s = 0; s < n; ++s) {
            for (int k = 0; k < 12; ++k)
                r.Values[k][s] = static_cast<float>(k + s / 8.0);
            r.Times[s] = toolkit::EncodeDateTime(2026, 3, 4, 5, 6, s);
        }
        r.Count = r.LastIndex = n;
        for (int k = 0; k < 12; ++k)
            r.PlaceName[k] = "P" + std::to_string(k + 1);
    }
    recorder::RecordControlType &r() { return state.RecordControl; }
};

// Saves the live recording as a record file and opens it into OpenControl.
void SaveAndOpen(Live &live, const std::string &path) {
    recorder::RecordWriter writer;
    std::array<std::string, 12> names, units;
    for (int k = 0; k < 12; ++k)
        names[k] = " Hall " + std::to_string(k + 1) + " ";
    writer.Prepare(names, units, 0);
    writer.Create(path);
    writer.WriteFirstBlock();
    writer.Save(live.r(), live.r().Count);
    writer.Close();
    recorder::ReadRecordFile(path, live.state.OpenControl);
}

} // namespace

// Every sample is written, sample s with index s: the live recording's first one, and
// an opened file's first and last ones too.
TEST(RecorderCsv, EverySampleOfTheLiveAndTheOpenedRecording) {
    TempDir dir;
    Live live(1500);
    recorder::WriteRecordingCsv(dir / "live.csv", live.r(), recorder::LiveSamples(live.r()));
    SaveAndOpen(live, dir / "rec.kqb");
    auto &opened = live.state.OpenControl;
    ASSERT_EQ(opened.LastIndex, 1499);
    recorder::WriteRecordingCsv(dir / "open.csv", opened, recorder::OpenedSamples(opened));

    for (const char *name : {"live.csv", "open.csv"}) {
        const auto lines = CrLfLines(ReadText(dir / name));
        ASSERT_EQ(lines.size(), 1501u) << name;
        EXPECT_EQ(lines[1], "0,2026-03-04 05:06:00,0,1,2,3,4,5,6,7,8,9,10,11,") << name;
        EXPECT_EQ(lines[2].substr(0, 26), "1,2026-03-04 05:06:01,0.12") << name;
        EXPECT_EQ(lines[1500].substr(0, 28), "1499,2026-03-04 05:30:59,187") << name;
    }
    // The names as each recording holds them: blank-padded fields while live, trimmed
    // once read back from the file.
    const std::string liveHeader = CrLfLines(ReadText(dir / "live.csv"))[0];
    EXPECT_EQ(liveHeader.substr(0, 19), "Index,Time,CH1:P1,C");
    EXPECT_EQ(
        CrLfLines(ReadText(dir / "open.csv"))[0],
        "Index,Time,CH1:Hall 1,CH2:Hall 2,CH3:Hall 3,CH4:Hall 4,CH5:Hall 5,CH6:Hall 6,CH7:Hall 7,"
        "CH8:Hall 8,CH9:Hall 9,CH10:Hall 10,CH11:Hall 11,CH12:Hall 12,");

    // Nothing recorded, or an opened file whose Count is 0 (LastIndex -1): the header alone.
    Live empty(0);
    empty.state.OpenControl.LastIndex = -1;
    recorder::WriteRecordingCsv(dir / "e1.csv", empty.r(), recorder::LiveSamples(empty.r()));
    recorder::WriteRecordingCsv(dir / "e2.csv", empty.state.OpenControl,
                                recorder::OpenedSamples(empty.state.OpenControl));
    EXPECT_EQ(CrLfLines(ReadText(dir / "e1.csv")).size(), 1u);
    EXPECT_EQ(CrLfLines(ReadText(dir / "e2.csv")).size(), 1u);
}

// Values as printf("%.15g") writes the widened float, "." even where the desktop's
// locale writes a decimal comma; the time as the status bar shows it.
TEST(RecorderCsv, ValueAndTimeForms) {
    TempDir dir;
    Live live(1);
    const float values[12] = {0.1f,
                              -3.14159f,
                              1e-5f,
                              123456789.0f,
                              -0.0f,
                              1e20f,
                              230.5f,
                              0,
                              1,
                              -1,
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity()};
    for (int k = 0; k < 12; ++k)
        live.r().Values[k][0] = values[k];
    live.r().Times[0] = toolkit::EncodeDateTime(2026, 12, 31, 23, 59, 59.9996);
    test_support::CommaLocale comma;
    ASSERT_TRUE(comma.active()) << comma.error();
    recorder::WriteRecordingCsv(dir / "v.csv", live.r(), 1);
    const auto lines = CrLfLines(ReadText(dir / "v.csv"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "0," + recorder::DateTimeText(live.r().Times[0]) +
                            ",0.100000001490116,-3.1415901184082,9.99999974737875e-06,123456792,-0,"
                            "1.00000002004088e+20,230.5,0,1,-1,nan,inf,");

    // The export's time text is DateTimeText's, also where the fraction rounds up.
    const double times[] = {0,
                            0.99999999,
                            46000.5,
                            2958465.99999,
                            -1.5,
                            1e20,
                            std::numeric_limits<double>::quiet_NaN()};
    for (const double t : times) {
        char text[recorder::kDateTimeChars];
        const std::string written(text, recorder::WriteDateTimeText(t, text));
        const double shown = std::isfinite(t) && std::fabs(t) <= 1e9 ? t : 0;
        EXPECT_EQ(written, recorder::DateTimeText(shown)) << t;
    }
}

// A channel no longer refreshed records NaN: the record file keeps the float as it is,
// bit for bit, and the export writes "nan" (also for a NaN with its sign bit set, which
// "%.15g" would write "-nan"), at the ends of the recording and in the middle.
TEST(RecorderCsv, NanSamplesKeptInTheFileAndWrittenAsNan) {
    TempDir dir;
    Live live(6);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const int s : {0, 1, 3, 5})
        live.r().Values[0][s] = nan;
    live.r().Values[11][2] = -nan;
    for (int s = 0; s < 6; ++s)
        live.r().Values[5][s] = nan; // a channel never refreshed
    SaveAndOpen(live, dir / "gaps.kqb");
    const auto &opened = live.state.OpenControl;
    ASSERT_EQ(opened.LastIndex, 5);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(std::memcmp(opened.Values[k].data(), live.r().Values[k].data(), 6 * sizeof(float)), 0)
            << "channel " << k;

    recorder::WriteRecordingCsv(dir / "gaps.csv", opened, recorder::OpenedSamples(opened));
    const auto lines = CrLfLines(ReadText(dir / "gaps.csv"));
    const std::vector<std::string> expected = {
        "0,2026-03-04 05:06:00,nan,1,2,3,4,nan,6,7,8,9,10,11,",
        "1,2026-03-04 05:06:01,nan,1.125,2.125,3.125,4.125,nan,6.125,7.125,8.125,9.125,10.125,11.125,",
        "2,2026-03-04 05:06:02,0.25,1.25,2.25,3.25,4.25,nan,6.25,7.25,8.25,9.25,10.25,nan,",
        "3,2026-03-04 05:06:03,nan,1.375,2.375,3.375,4.375,nan,6.375,7.375,8.375,9.375,10.375,11.375,",
        "4,2026-03-04 05:06:04,0.5,1.5,2.5,3.5,4.5,nan,6.5,7.5,8.5,9.5,10.5,11.5,",
        "5,2026-03-04 05:06:05,nan,1.625,2.625,3.625,4.625,nan,6.625,7.625,8.625,9.625,10.625,11.625,",
    };
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

// The menu's dialog: name, extension rule, overwrite question and the closing message.
TEST(RecorderCsv, DialogNameAndOverwriteQuestion) {
    TempDir dir;
    Live live(3);
    const auto &r = live.r();
    const struct {
        const char *chosen;
        const char *written;
    } names[] = {{"a", "a.csv"},
                 {"b.CSV", "b.CSV"},
                 {"c.CsV", "c.CsV"},
                 {"d.cSv", "d.cSv.csv"},
                 {"e.txt", "e.txt.csv"}};
    for (const auto &n : names) {
        ScriptedDialogs dialogs;
        dialogs.saveNames.push_back(dir / n.chosen);
        EXPECT_TRUE(recorder::ExportCsv(r, 3, dialogs));
        EXPECT_TRUE(fs::exists(dir / n.written)) << n.written;
        ASSERT_EQ(dialogs.saveInitialNames.size(), 1u);
        EXPECT_EQ(dialogs.saveInitialNames[0], "Record");
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, "   Export completed.   ");
    }

    // Cancelled dialog: nothing.
    ScriptedDialogs cancel;
    EXPECT_FALSE(recorder::ExportCsv(r, 3, cancel));
    EXPECT_TRUE(cancel.messages.empty());

    // An existing file is replaced only after Yes.
    for (const bool yes : {false, true}) {
        WriteText(dir / "old.csv", "old");
        ScriptedDialogs dialogs;
        dialogs.saveNames.push_back(dir / "old");
        dialogs.answers.push_back(yes);
        EXPECT_EQ(recorder::ExportCsv(r, 3, dialogs), yes);
        ASSERT_GE(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, "  File already exists, overwrite?  ");
        EXPECT_EQ(dialogs.messages[0].caption, "File exists");
        EXPECT_EQ(ReadText(dir / "old.csv") == "old", !yes);
        EXPECT_EQ(dialogs.messages.size(), yes ? 2u : 1u);
    }
}

// A write that fails ends the export with the file named, never "Export completed.";
// an incomplete plain file is removed, a device is left alone.
TEST(RecorderCsv, WriteFailureIsReportedAndTheIncompleteFileRemoved) {
    TempDir dir;
    Live live(2000);
    {
        // A name that leads to a device that takes no bytes.
        fs::create_symlink("/dev/full", dir / "full.csv");
        ScriptedDialogs dialogs;
        dialogs.saveNames.push_back(dir / "full.csv");
        dialogs.answers.push_back(true);
        EXPECT_FALSE(recorder::ExportCsv(live.r(), 2000, dialogs));
        ASSERT_EQ(dialogs.messages.size(), 2u);
        EXPECT_EQ(dialogs.messages[1].kind, ScriptedDialogs::Message::Error);
        EXPECT_NE(dialogs.messages[1].text.find(dir / "full.csv"), std::string::npos);
        EXPECT_TRUE(fs::is_symlink(dir / "full.csv"));
        EXPECT_TRUE(fs::exists("/dev/full"));
    }
    {
        // A file size limit makes the write fail part-way, as a full disk does.
        struct rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 100000;
        setrlimit(RLIMIT_FSIZE, &small);
        ScriptedDialogs dialogs;
        dialogs.saveNames.push_back(dir / "big.csv");
        const bool written = recorder::ExportCsv(live.r(), 2000, dialogs);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(written);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, ScriptedDialogs::Message::Error);
        EXPECT_NE(dialogs.messages[0].text.find(dir / "big.csv"), std::string::npos);
        EXPECT_NE(dialogs.messages[0].text.find("removed"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "big.csv"));
    }
    {
        ScriptedDialogs dialogs;
        dialogs.saveNames.push_back(dir / "missing/x.csv");
        EXPECT_FALSE(recorder::ExportCsv(live.r(), 2000, dialogs));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_NE(dialogs.messages[0].text.find("x.csv"), std::string::npos);
    }
}

// File > "Export Excel" exports the opened file on the Open Record page and the live
// recording on the others; the export command writes the menu's bytes.
TEST(RecorderCsv, MenuExportsTheShownRecordingAndTheCommandWritesTheSameBytes) {
    RecorderFixture f(Settings("ABC"));
    Live live(1234);
    SaveAndOpen(live, f.dir / "rec.kqb");
    f.form().LoadRecordFile(f.dir / "rec.kqb");
    f.form().PageControl1.setActivePage(recorder::TForm1::kOpenPage);
    f.dialogs.saveNames.push_back(f.dir / "menu.csv");
    f.form().MainMenu1.ExportExcel.click();
    EXPECT_EQ(CrLfLines(ReadText(f.dir / "menu.csv")).size(), 1235u);

    std::ostringstream out, err;
    EXPECT_EQ(
        recorder::RunExportCommand({f.dir / "rec.kqb", "--out", f.dir / "command.csv"}, out, err),
        0)
        << err.str();
    EXPECT_EQ(ReadText(f.dir / "command.csv"), ReadText(f.dir / "menu.csv"));

    // The Panel and Record pages export the live recording (empty here: the header), and
    // so does the Open Record page before any file is opened.
    f.form().PageControl1.setActivePage(recorder::TForm1::kRecordPage);
    f.dialogs.saveNames.push_back(f.dir / "live.csv");
    f.form().MainMenu1.ExportExcel.click();
    EXPECT_EQ(CrLfLines(ReadText(f.dir / "live.csv")).size(), 1u);
    RecorderFixture fresh(Settings("A"));
    fresh.form().PageControl1.setActivePage(recorder::TForm1::kOpenPage);
    fresh.dialogs.saveNames.push_back(fresh.dir / "none.csv");
    fresh.form().MainMenu1.ExportExcel.click();
    EXPECT_EQ(CrLfLines(ReadText(fresh.dir / "none.csv")).size(), 1u);
}

namespace {

// A virtual loop that tells each pump of the window's events.
struct PumpedLoop : toolkit::VirtualEventLoop {
    std::function<void()> OnPump;
    void processEvents() override {
        if (OnPump)
            OnPump();
        toolkit::VirtualEventLoop::processEvents();
    }
};

} // namespace

// The menu's export of a long recording lets the window's events run between steps and
// shows its progress on the status bar's progress bar; "Export Excel" is disabled
// meanwhile, and what the window does to the recording then (New restarts it) does not
// reach the file. The bar and the menu item are given back afterwards.
TEST(RecorderCsv, MenuExportShowsProgressAndKeepsTheWindowLive) {
    TempDir dir;
    WriteText(dir / "SysSet.ini", Settings("AB"));
    PumpedLoop loop;
    ScriptedDialogs dialogs;
    recorder::RecorderApp app(recorder::RecorderEnvironment{
        loop, dialogs, {}, dir / "SysSet.ini", "", dir.path.string(), 30000, ShippedLanguageDir(),
        [] { return 1033; }});
    app.Start(false);
    dialogs.messages.clear(); // the catalogues this folder lacks
    auto &r = app.state.RecordControl;
    const int samples = 25000;
    for (int s = 0; s < samples; ++s) {
        for (int k = 0; k < 12; ++k)
            r.Values[k][s] = static_cast<float>(k + s / 8.0);
        r.Times[s] = toolkit::EncodeDateTime(2026, 3, 4, 5, 6, s);
    }
    r.Active = -1;
    r.Count = r.LastIndex = samples;
    auto &bar = app.form.ProgressBar1;
    bar.setMax(1);
    bar.setPosition(1); // where the acquisition's poll cycle left it
    app.form.PageControl1.setActivePage(recorder::TForm1::kRecordPage);

    struct Seen {
        int position, max;
        bool exportEnabled;
    };
    std::vector<Seen> pumps;
    loop.OnPump = [&] {
        pumps.push_back({bar.position(), bar.max(), app.form.MainMenu1.ExportExcel.enabled()});
        // New and a restarted recording overwrite the first samples.
        r.Count = 1;
        r.Values[0][0] = -1;
    };
    dialogs.saveNames.push_back(dir / "long.csv");
    app.form.MainMenu1.ExportExcel.click();
    loop.OnPump = nullptr;

    ASSERT_EQ(pumps.size(), 3u);
    EXPECT_EQ(pumps[0].position, 10000);
    EXPECT_EQ(pumps[1].position, 20000);
    EXPECT_EQ(pumps[2].position, samples) << "full while the closing message shows";
    for (const Seen &p : pumps) {
        EXPECT_EQ(p.max, samples);
        EXPECT_FALSE(p.exportEnabled);
    }
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, recorder::kExportCompleted);
    const auto lines = CrLfLines(ReadText(dir / "long.csv"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(samples) + 1);
    EXPECT_EQ(lines[1], "0,2026-03-04 05:06:00,0,1,2,3,4,5,6,7,8,9,10,11,");
    EXPECT_EQ(bar.max(), 1);
    EXPECT_EQ(bar.position(), 1);
    EXPECT_TRUE(app.form.MainMenu1.ExportExcel.enabled());

    // A cancelled dialog takes nothing over.
    app.form.MainMenu1.ExportExcel.click();
    EXPECT_EQ(bar.max(), 1);
    EXPECT_EQ(pumps.size(), 3u);
}

TEST(RecorderCsv, ExportCommandArgumentsAndExitStatus) {
    TempDir dir;
    WriteText(dir / "short.kqb", "too short for a block");
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--help"}, 0},
        {{}, 2},
        {{dir / "a.kqb"}, 2},                               // no --out
        {{dir / "a.txt", "--out", dir / "a.csv"}, 2},       // not a record file
        {{dir / "a.kqb", "--out"}, 2},                      // --out without a value
        {{dir / "a.kqb", "--bogus"}, 2},                    // unknown option
        {{dir / "a.kqb", dir / "b.kqb"}, 2},                // two files
        {{dir / "missing.kqb", "--out", dir / "a.csv"}, 1}, // cannot be read
        {{dir / "short.kqb", "--out", dir / "missing/a.csv"}, 1},
    };
    for (const auto &c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(recorder::RunExportCommand(c.args, out, err), c.status) << err.str();
        if (c.status != 0) {
            EXPECT_FALSE(err.str().empty());
        }
    }
}

// The command shows its progress and stops on Ctrl-C, keeping the lines written so far.
TEST(RecorderCsv, ExportCommandProgressAndInterruption) {
    TempDir dir;
    Live live(120000, 120000);
    SaveAndOpen(live, dir / "long.kqb");
    const std::vector<std::string> args = {dir / "long.kqb", "--out", dir / "long.csv"};
    {
        volatile std::sig_atomic_t stop = 0;
        std::ostringstream out, err;
        EXPECT_EQ(recorder::RunExport(args, out, err, &stop, false), 0) << err.str();
        EXPECT_EQ(err.str(), "100000 of 120000 samples\n120000 of 120000 samples\n");
        EXPECT_EQ(CrLfLines(ReadText(dir / "long.csv")).size(), 120001u);
    }
    {
        volatile std::sig_atomic_t stop = 1;
        std::ostringstream out, err;
        EXPECT_EQ(recorder::RunExport(args, out, err, &stop, true), 1);
        EXPECT_NE(err.str().find("\r[#"), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("interrupted; 10000 of 120000 samples written"), std::string::npos)
            << err.str();
        EXPECT_EQ(CrLfLines(ReadText(dir / "long.csv")).size(), 10001u);
    }
}
