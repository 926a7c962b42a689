// The acquisition units on nothing but the controls they drive: no main window.
#include <gtest/gtest.h>

#include <vector>

#include "analyzer/acquisition/ReplyDispatcher.h"
#include "analyzer/acquisition/RequestScheduler.h"
#include "analyzer/acquisition/UsbSupervisor.h"
#include "serial/MemoryDevice.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

namespace {

// Frames go to a list instead of a port.
struct Wire : protocol::FrameOutput {
    // Always reports the port open and keeps each frame as a byte vector. What was written is read
    // back from frames instead of the serial line.
    bool PortOpen() const override { return true; }
    bool OutputBlockByte(const std::uint8_t* bytes, std::size_t length) override
    {
        frames.emplace_back(bytes, bytes + length);
        return true;
    }
    std::vector<std::vector<std::uint8_t>> frames;
};

// Holds what InstrumentLink needs plus loose controls carrying the main form's names, so each unit
// is given only the controls it drives.
struct Window {
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState state;
    std::shared_ptr<serial::MemoryLine> line = std::make_shared<serial::MemoryLine>();
    serial::TComm comm{loop, dialogs, [l = line] { return std::make_unique<serial::MemoryDevice>(l); }};
    Wire wire;
    // The link reports the reply length it expects through this callback, which the scheduler test
    // reads from MaxRxByte.
    protocol::Communication link{wire, [this](std::int32_t n) { state.Communication_data.MaxRxByte = n; }};
    toolkit::Button single{"sSpeedButton6"}, continuous{"sSpeedButton4"}, stop{"sSpeedButton8"},
        record{"sSpeedButton10"};
    toolkit::StatusBar status{"sStatusBar1", {100, 100, 100, 100, 100}};
    toolkit::ProgressBar progress{"sProgressBar1"};
    toolkit::Timer readTimer{loop, 200, false}, watchdog{loop, 2000, false}, redraw{loop, 150, false};
    serial::LinkStatistics statistics;
    analyzer::InstrumentLink instrument{state, comm, link, loop, dialogs, statistics};
};

} // namespace

TEST(AcquisitionControls, TheSchedulerDrivesOnlyTheControlsItIsGiven)
{
    Window w;
    w.state.dString[20] = "measuring";
    analyzer::RequestScheduler scheduler(w.instrument, {w.single, w.continuous, w.stop, w.status, w.progress,
                                                        w.readTimer, w.watchdog});
    // A continuous start writes one function 3 read of register 100. It expects 3236 two-byte
    // registers plus five framing bytes, which is 6477.
    scheduler.sSpeedButton4Click();
    ASSERT_EQ(w.wire.frames.size(), 1u);
    EXPECT_EQ(w.wire.frames[0][1], 3);
    EXPECT_EQ(w.wire.frames[0][2] << 8 | w.wire.frames[0][3], 100);
    EXPECT_EQ(+w.state.Communication_data.MaxRxByte, 3236 * 2 + 5);
    EXPECT_FALSE(w.single.enabled());
    EXPECT_FALSE(w.continuous.enabled());
    EXPECT_TRUE(w.stop.enabled());
    EXPECT_TRUE(w.watchdog.enabled());
    // Panel 3 shows the text stored at dString[20] while measuring.
    EXPECT_EQ(w.status.panelText(3), "measuring");
    // Stopping turns the enabled states back and disables the watchdog.
    scheduler.sSpeedButton8Click();
    EXPECT_TRUE(w.single.enabled());
    EXPECT_FALSE(w.stop.enabled());
    EXPECT_FALSE(w.watchdog.enabled());
}

TEST(AcquisitionControls, TheSupervisorSpeaksThroughItsStatusBarOnly)
{
    Window w;
    // Only the USB port type puts the supervisor to work, and every open then fails with NotFound.
    w.state.CommPortType = analyzer::kInstrumentUsbPort;
    w.state.dString[29] = "gone";
    w.line->refuseOpen = serial::OpenError::NotFound;
    analyzer::UsbSupervisor supervisor(w.instrument, {w.status});
    for (int i = 0; i < 8; ++i)
        supervisor.Tick();
    // After failed opens, panel 0 of the given status bar carries dString[29].
    EXPECT_EQ(w.status.panelText(0), "gone");
    ASSERT_EQ(w.wire.frames.size(), 1u); // the keep-alive at the 6th tick
    EXPECT_EQ(w.wire.frames[0][2] << 8 | w.wire.frames[0][3], 30001);
}
