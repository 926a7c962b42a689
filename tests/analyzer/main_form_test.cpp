/*
 * Tests the main form's start-up, page switching, compact mode, resizing, closing and printing. It
 * uses a virtual clock, scripted dialogs, a fake skin manager and a serial device on an in-memory
 * line, so the test can inspect the bytes the form writes. The fixture replaces the start-up hooks
 * with recorders that log step names, so the order FormCreate uses can be checked. The port hook
 * still opens the in-memory port. RegisterOf reads each written frame's register from bytes 2 and
 * 3.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "analyzer/MainForm.h"
#include "protocol/Crc.h"
#include "serial/MemoryDevice.h"
#include "tests/files/LoggingPrintJob.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

using analyzer::TForm1;

namespace {

// Offers two skin names and records which ones are applied; start-up applies the first, "Fusion".
struct FakeSkins : toolkit::SkinManager {
    std::vector<std::string> applied;
    std::vector<std::string> skinNames() const override { return {"Fusion", "Fusion Dark"}; }
    void applySkin(const std::string& name) override { applied.push_back(name); }
};

// A main form on a virtual clock, with its port on an in-memory line.
struct Fixture {
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    FakeSkins skins;
    analyzer::AnalyzerState state;
    // The factory captures its own copy of the shared pointer, so every device the form opens
    // writes to the same line the test reads.
    std::shared_ptr<serial::MemoryLine> line = std::make_shared<serial::MemoryLine>();
    TForm1 form{state, loop, dialogs, &skins,
                [l = line] { return std::make_unique<serial::MemoryDevice>(l); }};
    std::vector<std::string> steps;

    Fixture()
    {
        form.LoadLanguage = [this] { steps.push_back("language"); };
        form.CreateSurfaces = [this] { steps.push_back("surfaces"); };
        // The hook logs its step and then opens the port, so the steps after it run with the port
        // already open.
        form.Search_Communication_Port = [this] {
            steps.push_back("port");
            form.OpenInstrumentPort();
        };
        form.Updata_Options = [this] { steps.push_back("options"); };
        form.OpenCommandLineFile = [this] { steps.push_back("file"); };
    }

    // Request frames written to the line.
    const std::vector<std::vector<std::uint8_t>>& requests() const { return line->writes; }
};

std::uint16_t RegisterOf(const std::vector<std::uint8_t>& frame)
{
    // The register number is stored high byte first. at() throws on a frame shorter than 4 bytes,
    // so a short frame fails the test instead of reading past its end.
    return static_cast<std::uint16_t>(frame.at(2) << 8 | frame.at(3));
}

} // namespace

TEST(MainForm, StartUpRunsItsStepsInOrderAndOpensThePort)
{
    Fixture f;
    f.form.FormCreate();
    EXPECT_EQ(f.steps,
              (std::vector<std::string>{"language", "surfaces", "port", "options", "file"}));
    EXPECT_EQ(f.skins.applied, std::vector<std::string>{"Fusion"});

    const auto& dc = f.state.DisplayControl;
    // After start-up, page 2 is active, the sampling record holds its defaults, and TestTime is
    // the clock's current time.
    EXPECT_EQ(dc.First_level_menu, 2);
    EXPECT_EQ(f.form.sPageControl2.activePage(), 2);
    EXPECT_TRUE(f.form.Frame_Test1.visible());
    EXPECT_EQ(f.state.Sampling_Data.SamplingNumber, 512);
    EXPECT_EQ(f.state.Sampling_Data.N, 256);
    EXPECT_EQ(f.state.Sampling_Data.I3Gene, 1.0f);
    EXPECT_DOUBLE_EQ(f.state.Sampling_Data.TestTime, f.loop.now());
    EXPECT_EQ(dc.Font6, 16);

    // The port is open with both modem lines up; measuring and recording may start;
    // the instrument was asked for its settings.
    EXPECT_TRUE(f.form.Comm1.PortOpen());
    EXPECT_TRUE(f.line->dtr);
    EXPECT_TRUE(f.line->rts);
    // Buttons 6, 4, 10 and 24 are on and 8 is off. Exactly one request was sent, to register 7000,
    // and its CRC checks.
    for (int n : {6, 4, 10, 24})
        EXPECT_TRUE(f.form.SpeedButton(n).enabled()) << n;
    EXPECT_FALSE(f.form.SpeedButton(8).enabled());
    ASSERT_EQ(f.requests().size(), 1u);
    EXPECT_EQ(RegisterOf(f.requests()[0]), 7000);
    EXPECT_TRUE(protocol::FrameCrcMatches(f.requests()[0].data(), f.requests()[0].size()));
}

TEST(MainForm, PortErrorIsShownAndStartUpGoesOnWithoutThePort)
{
    Fixture f;
    // Opening fails with not-found and ENOENT. The form must show one error dialog and still run
    // every later step in the same order.
    f.line->refuseOpen = serial::OpenError::NotFound;
    f.line->refuseErrno = ENOENT;
    f.form.FormCreate();
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.dialogs.messages[0].kind, toolkit::ScriptedDialogs::Message::Error);
    EXPECT_NE(f.dialogs.messages[0].text.find("Can not connect the instrument!"), std::string::npos);
    EXPECT_EQ(f.steps,
              (std::vector<std::string>{"language", "surfaces", "port", "options", "file"}));
    EXPECT_EQ(f.skins.applied, std::vector<std::string>{"Fusion"});
    // Without a port, button 8 stays off as well.
    for (int n : {6, 4, 8, 10, 24})
        EXPECT_FALSE(f.form.SpeedButton(n).enabled()) << n;
    // Before the settings are applied, the views are readable too.
    const auto& dc = f.state.DisplayControl;
    // The default colours already differ from the background, so the views are readable before the
    // options step applies the settings.
    for (auto colour : {dc.ScaleColor, dc.CH1_VoltageColor, dc.CH1_CurrentColor, dc.ZonghecanshuColor})
        EXPECT_NE(colour, dc.BackgroundColor);
}

TEST(MainForm, FeedShowsOneFrameForEachPageAndSubPage)
{
    struct Case {
        int page, help, options;
        const char* shown;  // nullptr: no frame
    } cases[] = {
        {0, 1, 0, "Frame_About1"},  {0, 2, 0, nullptr},
        {1, 1, 0, "Frame_Instrument_Options"}, {1, 1, 1, "Frame_Options"},
        {2, 1, 0, "Frame_Test1"},   {3, 1, 0, "Frame_Record1"},
        {7, 1, 0, nullptr},
    };
    Fixture f;
    toolkit::Control* frames[] = {&f.form.Frame_Test1, &f.form.Frame_About1, &f.form.Frame_Options,
                                  &f.form.Frame_Instrument_Options, &f.form.Frame_Record1};
    for (const auto& c : cases) {
        auto& dc = f.state.DisplayControl;
        dc.First_level_menu = static_cast<std::uint16_t>(c.page);
        dc.Page_0_Second_level = static_cast<std::uint16_t>(c.help);
        dc.Page_1_Second_level = static_cast<std::uint16_t>(c.options);
        f.form.Feed();
        int visible = 0;
        for (auto* frame : frames) {
            if (frame->visible()) {
                ++visible;
                // When no frame should show, any visible frame is compared with "" and fails, and
                // the count check below catches the same case.
                EXPECT_EQ(frame->name(), c.shown ? c.shown : "");
            }
        }
        EXPECT_EQ(visible, c.shown ? 1 : 0) << c.page << "/" << c.help << "/" << c.options;
    }
}

TEST(MainForm, RibbonButtonsAndTabsSetTheSubPageBeforeFeed)
{
    Fixture f;
    f.form.FormCreate();
    // Picking a tab sets the top-level page and feeds the view, and the ribbon buttons change the
    // sub-page. Button 14 sets page 0's sub-page to 2, which, as in the table above, shows no
    // frame.
    f.form.sPageControl2.userSelect(1);
    EXPECT_EQ(f.state.DisplayControl.First_level_menu, 1);
    EXPECT_TRUE(f.form.Frame_Instrument_Options.visible());
    f.form.SpeedButton(2).click();
    EXPECT_TRUE(f.form.Frame_Options.visible());
    f.form.SpeedButton(12).click();  // the hidden home-page button acts as the first one
    EXPECT_TRUE(f.form.Frame_Instrument_Options.visible());
    f.form.sPageControl2.userSelect(0);
    EXPECT_TRUE(f.form.Frame_About1.visible());
    f.form.SpeedButton(14).click();
    EXPECT_EQ(f.state.DisplayControl.Page_0_Second_level, 2);
    EXPECT_FALSE(f.form.Frame_About1.visible());
}

TEST(MainForm, CompactSwitchResizesAndRelays)
{
    Fixture f;
    std::vector<std::pair<int, int>> sizes;
    int layouts = 0;
    f.form.OnClientSizeRequest = [&](int w, int h) { sizes.emplace_back(w, h); };
    f.form.Initialize_Test_Form = [&] { ++layouts; };
    // Each toggle flips DisplayMode, asks for a new client size (500×350 for compact, then
    // 1024×768) and lays out the test form again.
    f.form.sCheckBox1.toggle();
    EXPECT_EQ(f.state.DisplayMode, 1);
    f.form.sCheckBox1.toggle();
    EXPECT_EQ(f.state.DisplayMode, 0);
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{500, 350}, {1024, 768}}));
    EXPECT_EQ(layouts, 2);
}

TEST(MainForm, ResizeRequestsOneMergedRedrawOfEachView)
{
    Fixture f;
    int live = 0, record = 0;
    f.form.RefreshLiveView = [&] { ++live; };
    f.form.RefreshRecordView = [&] { ++record; };
    // Within the record view's 10 ms and the live view's 150 ms.
    f.form.FormResize();
    f.loop.advance(5);
    f.form.FormResize();
    f.loop.advance(1000);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(record, 1);
}

TEST(MainForm, ClosingSendsOneLinkReleaseOnlyOnTheInstrumentsUsbPort)
{
    // Each port type gets a fresh fixture. The writes from start-up are cleared, so only what
    // closing sends is counted.
    for (int portType : {1, 0, 2}) {
        Fixture f;
        f.form.FormCreate();
        f.line->writes.clear();
        f.state.CommPortType = static_cast<std::uint8_t>(portType);
        // Closing is allowed on every port type.
        EXPECT_TRUE(f.form.FormCloseQuery());
        if (portType == 1) {
            ASSERT_EQ(f.requests().size(), 1u);
            const auto& r = f.requests()[0];
            // On port type 1 exactly one frame goes out: byte 1 is 3, the register is 30000 and
            // byte 5 is 1.
            EXPECT_EQ(r.at(1), 3);
            EXPECT_EQ(RegisterOf(r), 30000);
            EXPECT_EQ(r.at(5), 1);
        } else {
            EXPECT_TRUE(f.requests().empty()) << portType;
        }
    }
}

// The print buttons: on the instrument's USB port a link-release read before the job and
// a keep-alive read of one register after it; on any other port nothing at all.
TEST(MainForm, PrintButtonsBracketTheJobWithLinkReadsOnlyOnTheUsbPort)
{
    for (int portType : {1, 0}) {
        for (int button : {20, 17}) {
            SCOPED_TRACE(testing::Message() << "port type " << portType << ", button " << button);
            Fixture f;
            f.form.FormCreate();
            f.line->writes.clear();
            f.state.CommPortType = static_cast<std::uint8_t>(portType);
            // Starts at 99, so if BeginDoc never fires the checks fail.
            std::size_t writesWhilePrinting = 99;
            f.form.Reports.MakePrintJob = [&f, &writesWhilePrinting](const std::string&) {
                auto job = std::make_unique<test_support::LoggingPrintJob>(2480, 3508);
                job->OnEvent = [&f, &writesWhilePrinting](const std::string& e) {
                    if (e == "BeginDoc")
                        writesWhilePrinting = f.requests().size();
                };
                return std::unique_ptr<canvas::PrintJob>(std::move(job));
            };
            // One scripted printer answer of true lets the job start.
            f.dialogs.printerAnswers = {true};
            f.form.SpeedButton(button).click();
            if (portType == 1) {
                // On port type 1 the release to 30000 is already sent when the document begins,
                // and the read of one register at 30001 follows after the job. On port type 0 no
                // frame is sent at any point.
                EXPECT_EQ(writesWhilePrinting, 1u);
                ASSERT_EQ(f.requests().size(), 2u);
                EXPECT_EQ(RegisterOf(f.requests()[0]), 30000);
                EXPECT_EQ(f.requests()[0].at(5), 1);
                EXPECT_EQ(RegisterOf(f.requests()[1]), 30001);
                EXPECT_EQ(f.requests()[1].at(5), 1);
            } else {
                EXPECT_EQ(writesWhilePrinting, 0u);
                EXPECT_TRUE(f.requests().empty());
            }
            // The timer is on after printing on both port types.
            EXPECT_TRUE(f.form.Vexlo_Connection_Timer1.enabled());
        }
    }
}
