/*
 * Drives TComm through an in-memory line and a virtual clock, covering opening, line settings,
 * receive ticks, modem lines and writes. The fixture's TComm gets each device from a factory that
 * wraps the one shared MemoryLine, so a test sets up the line's state (refusals, arriving bytes,
 * modem status, failures) and then reads back what the component did to it. Time moves only when a
 * test calls loop.advance or loop.pause, and the receive and modem checks run on ticks 100 ms
 * apart, so events land at exact times. Dialogs are scripted, so error boxes are recorded rather
 * than shown, and errorBoxes picks them out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/MemoryDevice.h"
#include "serial/TComm.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/Timer.h"
#include "toolkit/VirtualEventLoop.h"

using namespace serial;
using toolkit::ScriptedDialogs;
using toolkit::VirtualEventLoop;

namespace {

// Compared with EXPECT_EQ, so the two leading and two trailing blanks are part of the expected
// message.
const std::string kCannotConnect = "  Can not connect the instrument!  ";
// Box text expected once per write attempt made while the port is closed.
const std::string kNotOpen = "COM Port is not opened yet!";

// Builds n copies of one byte, used for blocks at and just past the 16384-byte input buffer.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t fill = 0x5A)
{
    return std::vector<std::uint8_t>(n, fill);
}

// A component on a virtual clock, wired to an in-memory line.
class TCommTest : public ::testing::Test {
protected:
    // Virtual clock: timers fire only inside advance or pause, which lets tests assert on exact
    // tick times.
    VirtualEventLoop loop;
    ScriptedDialogs dialogs;
    // Shared by the fixture and every device the factory creates, so line state survives a close
    // and reopen and stays visible to the test.
    std::shared_ptr<MemoryLine> line = std::make_shared<MemoryLine>();
    // Declared after loop, dialogs and line so those are built before comm is handed them; the
    // factory makes a fresh MemoryDevice over the same line each time a device is needed.
    TComm comm{loop, dialogs, [this] { return std::make_unique<MemoryDevice>(line); }};

    // Keeps only Error-kind messages, in the order shown, so tests check both how many boxes
    // appeared and their texts.
    std::vector<std::string> errorBoxes() const
    {
        std::vector<std::string> texts;
        for (const auto& m : dialogs.messages)
            if (m.kind == ScriptedDialogs::Message::Error)
                texts.push_back(m.text);
        return texts;
    }
};

} // namespace

// --- Opening -------------------------------------------------------------------------

TEST_F(TCommTest, OpensThePortsDevicePathWithTheStoredSettings)
{
    // No setter was called, so this open uses the construction defaults listed below.
    comm.SetPortOpen(true);
    ASSERT_TRUE(comm.PortOpen());
    // Construction defaults: COM2, 9600 baud, 8 data bits, no parity, one stop bit,
    // no handshaking; both queues discarded; DTR and RTS low.
    EXPECT_EQ(line->openedPath, "/dev/ttyS1");
    // A default LineSettings equals TComm's construction defaults, so later cases state
    // expectations as changes from it.
    EXPECT_EQ(line->settings, LineSettings{});
    // Each queue is purged exactly once per open.
    EXPECT_EQ(line->rxPurges, 1);
    EXPECT_EQ(line->txPurges, 1);
    EXPECT_FALSE(line->dtr);
    EXPECT_FALSE(line->rts);

    // Closing must release the device itself, not just clear the flag.
    comm.SetPortOpen(false);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_FALSE(line->isOpen);

    // The port number goes through the resolver; a change waits for the next open.
    comm.SetPathResolver([](int n) { return "/dev/ttyUSB" + std::to_string(n); });
    // Written while closed, so only the next open sees it: the resolver turns 12 into
    // /dev/ttyUSB12.
    comm.SetCommPort(TComPortNumber::pnCOM12);
    comm.SetPortOpen(true);
    EXPECT_EQ(line->openedPath, "/dev/ttyUSB12");
    // ComPortFromNumber returns something that is dereferenced here; its value must equal the port
    // just written.
    EXPECT_EQ(comm.CommPort(), *ComPortFromNumber(12));
}

// Each failing open must throw ECommError with the right text and leave both the component and the
// line closed.
TEST_F(TCommTest, OpenFailuresRaiseTheirMessageAndLeaveThePortClosed)
{
    // arrange sets one kind of refusal on a freshly reset line; check inspects the exception text.
    struct Case {
        const char* name;
        std::function<void(MemoryLine&)> arrange;
        std::function<void(const std::string&)> check;
    };
    // NotFound, Busy and Other all give the same fixed message; only PermissionDenied adds a
    // second line naming the path and the dialout group.
    const Case cases[] = {
        {"not found", [](MemoryLine& l) { l.refuseOpen = OpenError::NotFound; },
         [](const std::string& m) { EXPECT_EQ(m, kCannotConnect); }},
        {"busy", [](MemoryLine& l) { l.refuseOpen = OpenError::Busy; },
         [](const std::string& m) { EXPECT_EQ(m, kCannotConnect); }},
        {"other", [](MemoryLine& l) { l.refuseOpen = OpenError::Other; },
         [](const std::string& m) { EXPECT_EQ(m, kCannotConnect); }},
        {"permission", [](MemoryLine& l) { l.refuseOpen = OpenError::PermissionDenied; },
         [](const std::string& m) {
             // The first newline separates the fixed message from the permission hint.
             const auto nl = m.find('\n');
             ASSERT_NE(nl, std::string::npos);
             EXPECT_EQ(m.substr(0, nl), kCannotConnect);
             const std::string second = m.substr(nl + 1);
             // The search leaves off the first letter, so "Permission" and "permission" both
             // match.
             EXPECT_NE(second.find("ermission denied for /dev/ttyS1"), std::string::npos) << second;
             EXPECT_NE(second.find("dialout"), std::string::npos) << second;
             EXPECT_NE(second.find("sudo usermod -aG dialout $USER"), std::string::npos) << second;
         }},
        {"queue sizes refused", [](MemoryLine& l) { l.failQueueSizes = true; },
         [](const std::string& m) { EXPECT_EQ(m, "Cannot setup comm buffer"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *line = MemoryLine{};
        // The line was reset just above, so no refusal or open state carries over from the
        // previous case.
        c.arrange(*line);
        try {
            comm.SetPortOpen(true);
            // Reached only if SetPortOpen returned normally instead of throwing.
            ADD_FAILURE() << "no exception";
        } catch (const ECommError& e) {
            c.check(e.what());
        }
        EXPECT_FALSE(comm.PortOpen());
        EXPECT_FALSE(line->isOpen); // a device opened before a refusal is closed again
    }
}

// A second open while open is refused with a box: no second device open, configuration or purge.
TEST_F(TCommTest, OpeningAnOpenPortShowsABoxAndChangesNothing)
{
    comm.SetPortOpen(true);
    comm.SetPortOpen(true);
    EXPECT_EQ(errorBoxes(), std::vector<std::string>{"COM Port has been opened!"});
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_TRUE(line->isOpen);
    EXPECT_EQ(line->openCount, 1);
    EXPECT_EQ(line->configurations.size(), 1u);
    EXPECT_EQ(line->rxPurges, 1);
}

// ProbePort opens and closes a device without changing the component's own port state.
TEST_F(TCommTest, ProbeOpensAndClosesWithoutTouchingThePort)
{
    // With the port closed the probe succeeds and leaves the line closed again.
    EXPECT_TRUE(comm.ProbePort(TComPortNumber::pnCOM2).ok());
    EXPECT_FALSE(line->isOpen);
    comm.SetPortOpen(true);
    // The component already holds the line open, so the probe reports Busy and the component's
    // open device is untouched.
    EXPECT_EQ(comm.ProbePort(TComPortNumber::pnCOM2).error, OpenError::Busy);
    EXPECT_TRUE(line->isOpen);
}

// --- Line settings -------------------------------------------------------------------

TEST_F(TCommTest, EveryRateOfTheTableReachesTheDevice)
{
    // Index i is the TBaudRate ordinal, so rates[i] is its numeric value; ordinal 6 gives 9600.
    const int rates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                         19200, 38400, 56000, 57600, 76800, 115200, 230400};
    comm.SetPortOpen(true);
    // The 15 here must match the 15 entries of the table.
    for (int i = 0; i < 15; ++i) {
        const auto rate = static_cast<TBaudRate>(i);
        // Start from another rate so that every write is a change.
        comm.SetBaudRate(i == 0 ? TBaudRate::br300 : TBaudRate::br110);
        comm.SetBaudRate(rate);
        EXPECT_EQ(line->settings.baudRate, rates[i]) << "ordinal " << i;
        // BaudRateValue gives the same number the device received.
        EXPECT_EQ(BaudRateValue(rate), rates[i]);
    }
}

// A rate written while closed is stored only; while open, every real change reconfigures the
// device at once.
TEST_F(TCommTest, BaudRateWrittenWhileClosedWaitsForTheOpenAndWhileOpenAppliesAtOnce)
{
    comm.SetBaudRate(TBaudRate::br14400);
    // Nothing reaches the device while the port is closed.
    EXPECT_TRUE(line->configurations.empty());
    comm.SetPortOpen(true);
    // The open applies the stored rate in a single configuration.
    ASSERT_EQ(line->configurations.size(), 1u);
    EXPECT_EQ(line->settings.baudRate, 14400);

    // A different rate while open configures the device a second time.
    comm.SetBaudRate(TBaudRate::br76800);
    ASSERT_EQ(line->configurations.size(), 2u);
    EXPECT_EQ(line->settings.baudRate, 76800);

    comm.SetBaudRate(TBaudRate::br76800); // no change, nothing re-applied
    EXPECT_EQ(line->configurations.size(), 2u);
}

// Every setter must end up in the same device settings whether it is written before the open or
// while the port is open.
TEST_F(TCommTest, LineSettingsMapToTheDevice)
{
    struct Case {
        const char* name;
        std::function<void(TComm&)> write;
        // Starts from a default LineSettings and applies only the fields this case changes.
        std::function<void(LineSettings&)> expect; // changes from the defaults
        bool rts; // RTS after the settings are applied (DTR is always low)
    };
    using P = LineSettings::Parity;
    using S = LineSettings::StopBits;
    // Any parity other than none also turns on parityCheck; hhNoneRTSON raises RTS without flow
    // control, while hhRTSCTS both raises RTS and sets rtsCtsFlow.
    const Case cases[] = {
        {"DB5", [](TComm& c) { c.SetDataBits(TDataBits::DB5); }, [](LineSettings& s) { s.dataBits = 5; }, false},
        {"DB7", [](TComm& c) { c.SetDataBits(TDataBits::DB7); }, [](LineSettings& s) { s.dataBits = 7; }, false},
        {"odd", [](TComm& c) { c.SetParity(TParity::Odd); },
         [](LineSettings& s) { s.parity = P::Odd; s.parityCheck = true; }, false},
        {"even", [](TComm& c) { c.SetParity(TParity::Even); },
         [](LineSettings& s) { s.parity = P::Even; s.parityCheck = true; }, false},
        {"mark", [](TComm& c) { c.SetParity(TParity::Mark); },
         [](LineSettings& s) { s.parity = P::Mark; s.parityCheck = true; }, false},
        {"space", [](TComm& c) { c.SetParity(TParity::Space); },
         [](LineSettings& s) { s.parity = P::Space; s.parityCheck = true; }, false},
        {"SB1_5", [](TComm& c) { c.SetStopBits(TStopBits::SB1_5); },
         [](LineSettings& s) { s.stopBits = S::OneAndHalf; }, false},
        {"SB2", [](TComm& c) { c.SetStopBits(TStopBits::SB2); }, [](LineSettings& s) { s.stopBits = S::Two; }, false},
        {"RTS on while open", [](TComm& c) { c.SetHwHandShaking(THWHandShaking::hhNoneRTSON); },
         [](LineSettings&) {}, true},
        {"RTS/CTS", [](TComm& c) { c.SetHwHandShaking(THWHandShaking::hhRTSCTS); },
         [](LineSettings& s) { s.rtsCtsFlow = true; }, true},
        {"XON/XOFF", [](TComm& c) { c.SetSwHandShaking(TSWHandShaking::shXonXoff); },
         [](LineSettings& s) { s.xonXoff = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate line and port for each case, so settings from earlier cases cannot leak in.
        auto l = std::make_shared<MemoryLine>();
        TComm port(loop, dialogs, [l] { return std::make_unique<MemoryDevice>(l); });
        LineSettings expected;
        c.expect(expected);
        // Written while closed, applied at the open...
        c.write(port);
        // The stored setting is applied by the open.
        port.SetPortOpen(true);
        EXPECT_EQ(l->settings, expected);
        EXPECT_EQ(l->rts, c.rts);
        EXPECT_FALSE(l->dtr);
        // ...and written while open, applied at once.
        port.SetPortOpen(false);
        // A second component on the same line opens with defaults, as the next check shows, so
        // only the write made while open can produce the expected settings.
        TComm fresh(loop, dialogs, [l] { return std::make_unique<MemoryDevice>(l); });
        fresh.SetPortOpen(true);
        EXPECT_EQ(l->settings, LineSettings{});
        c.write(fresh);
        EXPECT_EQ(l->settings, expected);
        EXPECT_EQ(l->rts, c.rts);
    }
}

// --- Receiving -----------------------------------------------------------------------

TEST_F(TCommTest, ReceiveEventComesAtTheFirstTickWithEnoughBytes)
{
    int events = 0;
    // The handler receives the component that raised the event.
    comm.OnReceiveData = [&](TComm& sender) {
        EXPECT_EQ(&sender, &comm);
        ++events;
    };
    // With a threshold of 1, one waiting byte is enough to raise the event.
    comm.SetRThreshold(1);
    comm.SetPortOpen(true);

    // Ticks at 100 and 200 find the queue empty.
    loop.advance(200); // two ticks with nothing waiting
    EXPECT_EQ(events, 0);
    loop.advance(50);
    // The byte arrives at t = 250, between ticks.
    line->arrive("\x01");
    loop.advance(49);
    EXPECT_EQ(events, 0); // not before the tick
    // The event comes at the t = 300 tick, not when the byte arrived.
    loop.advance(1);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(comm.DataCount2(), 1u);

    // The byte is still waiting (the handler never read it), yet a threshold of 0 raises no more
    // events.
    comm.SetRThreshold(0); // 0 switches the event off
    loop.advance(300);
    EXPECT_EQ(events, 1);
}

// With AfterTrigger on, the event waits for the first tick whose count equals the count seen at
// the previous tick.
TEST_F(TCommTest, AfterTriggerWaitsUntilTheCountStopsGrowing)
{
    // Ties the line to the virtual clock so that arriving bytes trickle in at the wire rate
    // instead of all at once.
    line->setClock([this] { return loop.monotonicMs(); });
    std::vector<std::int64_t> eventsAt;
    std::vector<std::uint8_t> block;
    comm.OnReceiveData = [&](TComm& c) {
        eventsAt.push_back(loop.monotonicMs());
        // Reads the queue only when three or more bytes wait, so a short arrival stays queued.
        if (c.DataCount2() >= 3) // like the recorder, leave a short reply waiting
            c.ReadInputByte(block);
    };
    comm.SetRThreshold(1);
    // Without this, the first tick that saw 96 bytes would already raise the event.
    comm.SetAfterTrigger(true);
    comm.SetPortOpen(true);

    // 300 bytes at 9600 baud take 312.5 ms: the ticks see 96, 192, 288, 300, 300.
    line->arrive(std::vector<std::uint8_t>(300, 0x42));
    loop.advance(499);
    EXPECT_TRUE(eventsAt.empty());
    loop.advance(1);
    // The ticks at 400 and 500 both see 300 bytes, so 500 is the first steady tick.
    EXPECT_EQ(eventsAt, std::vector<std::int64_t>{500});
    EXPECT_EQ(block.size(), 300u);
    // DataCount2 still reports 300 after the handler read the queue.
    EXPECT_EQ(comm.DataCount2(), 300u);

    // The queue is empty after the handler's read, so no event comes.
    loop.advance(1000); // nothing more waiting, no more events
    EXPECT_EQ(eventsAt.size(), 1u);

    // Bytes left waiting are reported again at every second tick: the steady count
    // is forgotten after each report.
    eventsAt.clear();
    // Two bytes arrive at 1500; the handler reads only when 3 or more wait, so they stay queued.
    line->arrive("ab"); // 2.1 ms on the wire, at t = 1500
    loop.advance(600);
    // The tick at 1600 first sees 2 bytes, and 1700 sees 2 again and reports; the count is then
    // forgotten, so 1800 sees 2 afresh and 1900 reports, then 2000 and 2100 in the same way.
    EXPECT_EQ(eventsAt, (std::vector<std::int64_t>{1700, 1900, 2100}));
}

TEST_F(TCommTest, EachPortKeepsItsOwnAfterTriggerCount)
{
    // Two ports in one process, each with the same two bytes waiting: each reports at
    // its own second tick, neither takes the other's count for its own.
    auto line2 = std::make_shared<MemoryLine>();
    // A second component on its own line, sharing the clock and dialogs.
    TComm comm2{loop, dialogs, [line2] { return std::make_unique<MemoryDevice>(line2); }};
    std::vector<std::int64_t> eventsAt, events2At;
    comm.OnReceiveData = [&](TComm&) { eventsAt.push_back(loop.monotonicMs()); };
    comm2.OnReceiveData = [&](TComm&) { events2At.push_back(loop.monotonicMs()); };
    for (TComm* c : {&comm, &comm2}) {
        c->SetRThreshold(1);
        c->SetAfterTrigger(true);
        c->SetPortOpen(true);
    }
    // No clock is set on these lines, so both pairs of bytes are queued at once.
    line->arrive("ab");
    line2->arrive("ab");
    loop.advance(100);
    // At 100 each port sees its 2 bytes for the first time, so neither reports yet.
    EXPECT_TRUE(eventsAt.empty());
    EXPECT_TRUE(events2At.empty());
    loop.advance(100);
    // Each reports at 200 against its own earlier count; a shared count would have made the second
    // port report already at 100.
    EXPECT_EQ(eventsAt, std::vector<std::int64_t>{200});
    EXPECT_EQ(events2At, std::vector<std::int64_t>{200});
}

// A queue larger than the 16384-byte buffer is thrown away unread, and the caller keeps its
// previous block.
TEST_F(TCommTest, MoreThanABufferfulIsDiscardedAndThePreviousBlockStays)
{
    comm.SetPortOpen(true);
    std::vector<std::uint8_t> block;
    // -1 means no block has ever been read.
    EXPECT_EQ(comm.ReadInputByte(block), -1); // nothing ever read

    line->arrive("abc");
    // The return value is the last index of the block, size minus one: 3 bytes give 2.
    EXPECT_EQ(comm.ReadInputByte(block), 2);
    EXPECT_EQ(block, (std::vector<std::uint8_t>{'a', 'b', 'c'}));

    line->arrive(Bytes(16385));
    // 16385 bytes overflow the buffer: the read returns the old index and leaves the old block.
    EXPECT_EQ(comm.ReadInputByte(block), 2);
    EXPECT_EQ(block, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    // The oversized data is purged rather than left waiting.
    EXPECT_EQ(comm.DataCount(), 0u);

    line->arrive(Bytes(16384)); // exactly a bufferful is read whole
    // 16384 bytes fit exactly, so the index is 16383 and the queue is emptied.
    EXPECT_EQ(comm.ReadInputByte(block), 16383);
    EXPECT_EQ(comm.DataCount(), 0u);
}

TEST_F(TCommTest, InputLenLimitsARead)
{
    comm.SetPortOpen(true);
    std::vector<std::uint8_t> block;
    // InputLen caps how many bytes one read takes.
    comm.SetInputLen(2);
    line->arrive("wxyz");
    // Only "wx" is taken, so the last index is 1.
    EXPECT_EQ(comm.ReadInputByte(block), 1);
    EXPECT_EQ(comm.DataCount(), 2u);
    // ReadInputData returns the rest as text.
    EXPECT_EQ(comm.ReadInputData(), "yz");
}

// A device on which more bytes come in between the count and the read.
class GrowingDevice : public MemoryDevice {
public:
    using MemoryDevice::MemoryDevice;
    // Largest count any read call has asked for.
    std::size_t largestRead = 0;
    // Ignores the line and fills whatever count is asked for, as if more bytes had arrived after
    // the count was taken.
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t count) override
    {
        largestRead = std::max(largestRead, count);
        std::fill_n(buffer, count, 0x33);
        return static_cast<std::ptrdiff_t>(count);
    }
};

// Ten bytes are counted but InputLen is 20000; the request must still be clamped to
// InputBufferSize.
TEST_F(TCommTest, AReadNeverAsksForMoreThanTheBufferHolds)
{
    GrowingDevice* device = nullptr;
    TComm port(loop, dialogs, [&] {
        auto d = std::make_unique<GrowingDevice>(line);
        device = d.get();
        return d;
    });
    port.SetPortOpen(true);
    line->arrive("0123456789");
    port.SetInputLen(20000);
    std::vector<std::uint8_t> block;
    // The device filled the whole 16384-byte request, so the last index is 16383.
    EXPECT_EQ(port.ReadInputByte(block), 16383);
    EXPECT_EQ(device->largestRead, TComm::InputBufferSize);
}

TEST_F(TCommTest, InputKeepsEveryByteAndAFailedReadKeepsThePreviousBlock)
{
    comm.SetPortOpen(true);
    // The length is given explicitly so the embedded NUL is kept.
    line->arrive(std::string_view("a\0b\r\n", 5));
    // Input returns every byte, NUL, CR and LF included.
    EXPECT_EQ(comm.Input(), std::string("a\0b\r\n", 5));

    // From here reads fail, and Input must still return the previous block rather than the new
    // bytes.
    line->failReads = true;
    line->arrive("zz");
    EXPECT_EQ(comm.Input(), std::string("a\0b\r\n", 5));
}

TEST_F(TCommTest, WritingZeroToDataCountDiscardsTheReceiveQueue)
{
    // A closed port reports a count of 0.
    EXPECT_EQ(comm.DataCount(), 0u); // closed
    comm.SetPortOpen(true);
    line->arrive("12345");
    EXPECT_EQ(comm.DataCount(), 5u);
    // A nonzero value is ignored: the five bytes stay queued.
    comm.SetInDataCount(3);
    EXPECT_EQ(comm.DataCount(), 5u);
    // Zero purges the receive queue.
    comm.SetInDataCount(0);
    EXPECT_EQ(comm.DataCount(), 0u);
}

// Errors raised between ticks are reported once at the next tick as one bit mask.
TEST_F(TCommTest, ReceiveErrorsAreReportedAtTheNextTick)
{
    std::vector<std::uint32_t> masks;
    comm.OnReceiveError = [&](TComm&, std::uint32_t mask) { masks.push_back(mask); };
    comm.SetPortOpen(true);
    // Both errors are raised together and reported as one combined mask.
    line->raiseErrors(LineError::Frame | LineError::Overrun);
    loop.advance(100);
    EXPECT_EQ(masks, std::vector<std::uint32_t>{LineError::Frame | LineError::Overrun});
    // CommError holds the mask until the next tick.
    EXPECT_EQ(comm.CommError(), LineError::Frame | LineError::Overrun);
    loop.advance(100);
    EXPECT_EQ(masks.size(), 1u);
    // The next tick finds no new errors, resets CommError to 0 and calls no handler.
    EXPECT_EQ(comm.CommError(), 0u);
}

// The receive handler runs before the modem handler, and a pause inside a handler lets other
// timers fire in between.
TEST_F(TCommTest, TickPumpsEventsBetweenItsHandlers)
{
    std::vector<std::string> order;
    // A separate 110 ms timer that falls due during the receive handler's pause.
    toolkit::Timer other(loop, 110, true);
    other.OnTimer = [&] {
        order.push_back("other");
        // Disabled at once so that it fires only a single time.
        other.setEnabled(false);
    };
    comm.OnReceiveData = [&](TComm&) {
        order.push_back("receive");
        // The pause runs from t = 100 to 120 and passes 110, so the other timer fires inside it.
        loop.pause(20); // a blocking settling wait: the other timer falls due meanwhile
    };
    comm.OnModemStateChange = [&](TComm&, std::uint32_t) { order.push_back("modem"); };
    comm.SetRThreshold(1);
    comm.SetPortOpen(true);
    line->arrive("x");
    line->modemStatus = ModemStatus::Cts;
    loop.advance(100);
    // The receive handler ran first, the other timer fired during its pause, and the modem handler
    // came last.
    EXPECT_EQ(order, (std::vector<std::string>{"receive", "other", "modem"}));
}

// --- Modem lines ---------------------------------------------------------------------

TEST_F(TCommTest, ModemLineChangesSetTheirBits)
{
    std::vector<std::uint32_t> reported;
    // Records each change mask handed to the modem handler.
    comm.OnModemStateChange = [&](TComm&, std::uint32_t m) { reported.push_back(m); };
    comm.SetPortOpen(true);

    struct Step {
        std::uint32_t status;
        std::uint32_t event;
    };
    using namespace ModemStatus;
    // Each step sets a status and advances one tick; event holds the bits for lines that changed
    // since the previous tick, whether they rose or fell.
    const Step steps[] = {
        {0, 0},
        {Cts, ModemChange::Cts},
        {Cts | Dsr, ModemChange::Dsr},
        {Dsr | Ring | Rlsd, ModemChange::Cts + ModemChange::Ring + ModemChange::Rlsd},
        {Dsr | Ring | Rlsd, 0},
        {0, ModemChange::Dsr + ModemChange::Ring + ModemChange::Rlsd},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.status);
        reported.clear();
        line->modemStatus = s.status;
        loop.advance(100);
        EXPECT_EQ(comm.CommEvent(), s.event);
        // The handler is called only for a nonzero mask, and only once per tick.
        EXPECT_EQ(reported, s.event ? std::vector<std::uint32_t>{s.event} : std::vector<std::uint32_t>{});
        EXPECT_EQ(comm.CTSHolding(), (s.status & Cts) != 0);
        EXPECT_EQ(comm.DSRHolding(), (s.status & Dsr) != 0);
        EXPECT_EQ(comm.RIHolding(), (s.status & Ring) != 0);
        EXPECT_EQ(comm.CDHolding(), (s.status & Rlsd) != 0);
    }
}

// When the line's modem calls fail, the component raises nothing and keeps its previous state.
TEST_F(TCommTest, ModemCallsThatFailChangeNothingAndRaiseNothing)
{
    comm.SetPortOpen(true);
    line->modemStatus = ModemStatus::Cts;
    loop.advance(100);
    // A tick with working modem calls picks up CTS first.
    ASSERT_TRUE(comm.CTSHolding());

    line->failModem = true; // as on a pseudo-terminal
    // The status read now fails, so this DSR change is never seen.
    line->modemStatus = ModemStatus::Dsr;
    EXPECT_NO_THROW(loop.advance(100));
    EXPECT_EQ(comm.CommEvent(), 0u);
    // The last good status is kept: CTS stays held and DSR stays clear.
    EXPECT_TRUE(comm.CTSHolding());
    EXPECT_FALSE(comm.DSRHolding());

    // Setting DTR and RTS fails quietly, and the enabled flags stay false.
    EXPECT_NO_THROW(comm.SetDTRStatus(true));
    EXPECT_NO_THROW(comm.SetRTSStatus(true));
    EXPECT_FALSE(comm.DTREnabled());
    EXPECT_FALSE(comm.RTSEnabled());
}

// DTR and RTS changes reach the line only while the port is open.
TEST_F(TCommTest, DtrAndRtsFollowTheirPropertiesOnlyWithAnOpenPort)
{
    // Ignored because the port is closed.
    comm.SetDTRStatus(true); // closed: nothing
    EXPECT_FALSE(comm.DTREnabled());

    comm.SetPortOpen(true);
    comm.SetDTRStatus(true);
    comm.SetRTSStatus(true);
    EXPECT_TRUE(comm.DTREnabled() && line->dtr);
    EXPECT_TRUE(comm.RTSEnabled() && line->rts);
    comm.SetRTSStatus(false);
    EXPECT_FALSE(comm.RTSEnabled() || line->rts);

    comm.SetPortOpen(false);
    // Reading the modem state of a closed port throws ECommError.
    EXPECT_THROW(comm.GetModemState(), ECommError);
}

// --- Sending -------------------------------------------------------------------------

TEST_F(TCommTest, WritingWithoutAnOpenPortShowsABoxAndSendsNothing)
{
    // Any bytes will do; none may reach the line.
    const std::uint8_t frame[] = {1, 3, 0, 100, 0x0C, 0xA4, 0x44, 0x20};
    // Both calls return false, and each shows its own box.
    EXPECT_FALSE(comm.OutputBlockByte(frame, sizeof frame));
    EXPECT_FALSE(comm.OutputByte(frame));
    EXPECT_EQ(errorBoxes(), (std::vector<std::string>{kNotOpen, kNotOpen}));
    EXPECT_TRUE(line->writes.empty());
}

TEST_F(TCommTest, WritesGoOutAsOneBlockOrByteByByte)
{
    comm.SetPortOpen(true);
    const std::uint8_t buffer[] = {1, 2, 3, 4, 5};

    // The block goes out as one write.
    EXPECT_TRUE(comm.OutputBlockByte(buffer, 3));
    EXPECT_EQ(line->writes, (std::vector<std::vector<std::uint8_t>>{{1, 2, 3}}));

    line->writes.clear();
    // Byte by byte: one write per byte.
    EXPECT_TRUE(comm.OutputByte(std::span(buffer, 3)));
    EXPECT_EQ(line->writes, (std::vector<std::vector<std::uint8_t>>{{1}, {2}, {3}}));

    // A length beyond the buffer sends nothing; a device that fails says so.
    line->writes.clear();
    // A length of 6 exceeds the 5-byte buffer, so nothing is sent.
    EXPECT_FALSE(comm.OutputBlockByte(buffer, 6));
    line->failWrites = true;
    EXPECT_FALSE(comm.OutputBlockByte(buffer, 5));
    // A device that fails its writes makes both calls return false.
    EXPECT_FALSE(comm.OutputByte(buffer));
    EXPECT_TRUE(line->writes.empty());
    // These failures show no box, unlike writes made while the port is closed.
    EXPECT_TRUE(errorBoxes().empty());
}

// A peer that answers at once must have its answer delivered whole to the handler.
TEST_F(TCommTest, APeerAnswersAWriteAndTheAnswerIsReadAtTheNextTick)
{
    // The reply is timed on the wire, so AfterTrigger has real growth to wait for.
    line->setClock([this] { return loop.monotonicMs(); });
    // Acts as the peer: each write comes back with 0xEE appended.
    line->OnWrite = [this](const std::vector<std::uint8_t>& request) {
        std::vector<std::uint8_t> reply = request;
        reply.push_back(0xEE);
        line->arrive(reply);
    };
    std::vector<std::uint8_t> got;
    comm.OnReceiveData = [&](TComm& c) { c.ReadInputByte(got); };
    comm.SetRThreshold(1);
    comm.SetAfterTrigger(true);
    // At 115200 baud the 7-byte reply takes about 0.6 ms, so the tick at 100 sees all 7 and the
    // tick at 200 finds the count steady and reports.
    comm.SetBaudRate(TBaudRate::br115200);
    comm.SetPortOpen(true);

    const std::uint8_t request[] = {1, 3, 0x75, 0x31, 0, 2};
    ASSERT_TRUE(comm.OutputBlockByte(request, sizeof request));
    loop.advance(300);
    EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 3, 0x75, 0x31, 0, 2, 0xEE}));
}
