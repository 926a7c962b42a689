/*
 * Checks the serial port helpers against fixed inputs and exact outputs: cutting text between two
 * markers, setting a port number and turning a list index into a baud rate, probing and listing
 * ports, and converting between a port number and its list text. The discovery test drives
 * DiscoverPorts through a probe callback that reports a scripted open result for each port number
 * and records the order of the calls. That lets one run check both which ports are probed and
 * which are kept and marked.
 */
#include <gtest/gtest.h>

#include "serial/PortDiscovery.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

using namespace serial;

// Each case shows how GetStr behaves: it returns what follows the first begin marker up to the
// next end marker, so only "12" is taken when there are two matches. With no begin marker the
// result is empty. With no end marker it is the rest of the source. With nothing between the
// markers it is empty.
TEST(PortDiscovery, GetStr)
{
    struct Case {
        const char* source;
        const char* begin;
        const char* end;
        const char* expected;
    } cases[] = {
        {"USB Serial Device (COM7)", "COM", ")", "7"},
        {"Port (COM12) and (COM3)", "COM", ")", "12"},
        {"no marker here", "COM", ")", ""},
        {"COM5 without close", "COM", ")", "5 without close"},
        {"(COM)", "COM", ")", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetStr(c.source, c.begin, c.end), c.expected) << c.source;
}

TEST(PortDiscovery, SetCommPortAndTheBaudIndex)
{
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    TComm comm(loop, dialogs);
    comm.SetCommPort(TComPortNumber::pnCOM4);
    // Number 0 leaves the earlier COM4 in place, and 256 leaves COM255 in place, so only numbers
    // from 1 to 255 change the port.
    SetCommPort(comm, 0);
    EXPECT_EQ(comm.CommPort(), TComPortNumber::pnCOM4);
    SetCommPort(comm, 12);
    EXPECT_EQ(comm.CommPort(), TComPortNumber::pnCOM12);
    SetCommPort(comm, 255);
    EXPECT_EQ(comm.CommPort(), TComPortNumber::pnCOM255);
    SetCommPort(comm, 256);
    EXPECT_EQ(comm.CommPort(), TComPortNumber::pnCOM255);

    // Index i maps to rates[i], for example index 7 gives 115200. Indexes -1, 8 and 9 give an
    // empty result, so the first loop dereferences only indexes known to be valid.
    const int rates[] = {4800, 9600, 14400, 19200, 38400, 57600, 76800, 115200};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(BaudRateValue(*BaudRateOfIndex(i)), rates[i]);
    for (int i : {-1, 8, 9})
        EXPECT_FALSE(BaudRateOfIndex(i)) << i;
}

TEST(PortDiscovery, ListsThePortsThatOpenAndMarksTheInstruments)
{
    const std::vector<PortInfo> ports = {
        {1, "/dev/ttyS0", "Serial port /dev/ttyS0 (COM1)", "ACPI\\PNP0501"},
        {2, "/dev/ttyS1", "Serial port /dev/ttyS1 (COM2)", ""},
        {7, "/tmp/sim", "Serial port /tmp/sim (COM7)", "USB\\VID_0483&PID_5753\\INSTRUMENT-SIM"},
        {33, "/dev/ttyUSB0", "FT232R /dev/ttyUSB0 (COM33)", "USB\\VID_0403&PID_6001\\A1"},
        {34, "/dev/ttyUSB1", "Busy one /dev/ttyUSB1 (COM34)", "USB\\VID_0483&PID_5753"},
        {65, "/dev/ttyACM0", "TQX4870 /dev/ttyACM0 (COM65)", "USB\\VID_0483&PID_5753\\123"},
    };
    // probes.at throws for a number that is not in the map, so the test fails if DiscoverPorts
    // probes a port that is not in the list.
    const std::map<int, OpenError> probes = {{1, OpenError::Ok},
                                             {2, OpenError::NotFound},
                                             {7, OpenError::Ok},
                                             {33, OpenError::Ok},
                                             {34, OpenError::Busy},
                                             {65, OpenError::PermissionDenied}};
    std::vector<int> probed;
    // Every port is probed once and in list order, including those that are later dropped. The
    // last argument is the product code that decides which ports are marked as the instrument.
    const auto found = DiscoverPorts(ports, [&](int n) {
        probed.push_back(n);
        return OpenResult{probes.at(n), 0, {}};
    }, "5753");
    EXPECT_EQ(probed, (std::vector<int>{1, 2, 7, 33, 34, 65}));
    std::vector<std::pair<int, bool>> listed;
    for (const auto& p : found)
        listed.emplace_back(p.number, p.instrument);
    // Absent and busy ports are left out; one the user may not open stays, so that
    // choosing it says why it cannot be used.
    EXPECT_EQ(listed, (std::vector<std::pair<int, bool>>{{1, false}, {7, true}, {33, false}, {65, true}}));

    // Another program's product code marks its own device's ports, and only those.
    const auto probe = [&](int n) { return OpenResult{probes.at(n), 0, {}}; };
    // Each product code is paired with the port numbers it should mark. "6001" matches only
    // COM33's hardware id, and "5737" matches none of them.
    struct Code {
        const char* productCode;
        std::vector<int> marked;
    } codes[] = {{"5737", {}}, {"6001", {33}}, {"", {}}};
    for (const Code& c : codes) {
        std::vector<int> marked;
        // Busy COM34 carries the "5753" code too, but it is dropped before marking, so it never
        // appears here.
        for (const auto& p : DiscoverPorts(ports, probe, c.productCode))
            if (p.instrument)
                marked.push_back(p.number);
        EXPECT_EQ(marked, c.marked) << c.productCode;
    }
}

TEST(PortDiscovery, ListItemTextsAndBack)
{
    // An unmarked port is "COM" and its number followed by spaces. A marked port gets the label
    // appended after a longer run of spaces.
    EXPECT_EQ(PortListItem(1, false, "USB instrument  "), "COM1    ");
    EXPECT_EQ(PortListItem(7, true, "USB instrument  "), "COM7         USB instrument  ");
    struct Case {
        const char* item;
        int number;
    } cases[] = {{"COM1    ", 1}, {"COM7         USB instrument  ", 7}, {"COM65         USB", 65},
                 {"COM255    ", 255}, {"COM", 0}, {"COMx    ", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PortNumberOfItem(c.item), c.number) << c.item;
}
