#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "serial/MemoryDevice.h"
#include "serial/PortDiscovery.h"
#include "serial/PortMap.h"
#include "serial/PortRegistry.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

namespace fs = std::filesystem;

namespace {

// A fake /sys and /dev in a temporary folder, laid out as the kernel does:
// /sys/class/tty/<name>/device links into /sys/devices, where a USB device
// directory carries idVendor, idProduct, serial and product above its
// interface directory.
class FakeSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "portmap-XXXXXX").string();
        root = mkdtemp(templ.data());
        sys = root / "sys";
        dev = root / "dev";
        fs::create_directories(sys / "class" / "tty");
        fs::create_directories(dev);
    }
    void TearDown() override { fs::remove_all(root); }

    static void Write(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    }

    // A built-in UART slot; type 0 means no UART is fitted.
    void AddUart(const std::string& name, int type)
    {
        const fs::path device = sys / "devices" / "platform" / "serial8250" / name;
        fs::create_directories(device);
        const fs::path cls = sys / "class" / "tty" / name;
        fs::create_directories(cls);
        fs::create_directory_symlink(fs::relative(device, cls), cls / "device");
        Write(cls / "type", std::to_string(type));
        Write(dev / name, "");
    }

    // A USB serial device at USB path `usbPath` (e.g. "1-2") appearing as `name`.
    void AddUsb(const std::string& name, const std::string& usbPath, const std::string& vid, const std::string& pid,
                const std::string& serialNumber, const std::string& product)
    {
        const fs::path usb = sys / "devices" / "pci0000:00" / "usb1" / usbPath;
        Write(usb / "idVendor", vid);
        Write(usb / "idProduct", pid);
        if (!serialNumber.empty())
            Write(usb / "serial", serialNumber);
        Write(usb / "product", product);
        const fs::path port = usb / (usbPath + ":1.0") / name;
        fs::create_directories(port);
        const fs::path cls = sys / "class" / "tty" / name;
        fs::create_directories(cls);
        fs::create_directory_symlink(fs::relative(port, cls), cls / "device");
        Write(dev / name, "");
    }

    void RemoveTty(const std::string& name)
    {
        fs::remove_all(sys / "class" / "tty" / name);
        fs::remove(dev / name);
    }

    void RemoveUsb(const std::string& usbPath) { fs::remove_all(sys / "devices" / "pci0000:00" / "usb1" / usbPath); }

    serial::PortMap Map() const { return serial::PortMap({sys.string(), dev.string()}); }
    std::string Dev(const std::string& name) const { return (dev / name).string(); }

    fs::path root, sys, dev;
};

} // namespace

TEST_F(FakeSystem, DefaultNumbersCoverUartsUsbAndAcm)
{
    AddUart("ttyS0", 4);
    AddUart("ttyS1", 0);
    AddUsb("ttyUSB0", "1-1", "0403", "6001", "FT12AB", "FT232R USB UART");
    AddUsb("ttyACM0", "1-2", "0483", "5753", "3776A", "Vexlo Virtual ComPort");
    serial::PortMap map = Map();

    const struct {
        int number;
        std::string path;
    } cases[] = {{1, Dev("ttyS0")},   {2, Dev("ttyS1")},   {33, Dev("ttyUSB0")}, {34, Dev("ttyUSB1")},
                 {65, Dev("ttyACM0")}, {96, Dev("ttyACM31")}, {97, ""},         {0, ""},
                 {256, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(map.DevicePath(c.number), c.path) << "COM" << c.number;

    EXPECT_EQ(map.PortNumber(Dev("ttyS0")), 1);
    EXPECT_EQ(map.PortNumber(Dev("ttyUSB0")), 33);
    EXPECT_EQ(map.PortNumber(Dev("ttyACM0")), 65);
    EXPECT_EQ(map.PortNumber("/somewhere/else"), 0);

    const auto ports = map.Enumerate();
    ASSERT_EQ(ports.size(), 3u) << "ttyS1 has no UART";
    EXPECT_EQ(ports[0].number, 1);
    EXPECT_EQ(ports[0].displayName, "Serial port " + Dev("ttyS0") + " (COM1)");
    EXPECT_EQ(ports[1].number, 33);
    EXPECT_EQ(ports[1].hardwareId, "USB\\VID_0403&PID_6001\\FT12AB");
    EXPECT_EQ(ports[2].number, 65);
    EXPECT_EQ(ports[2].displayName, "Vexlo Virtual ComPort " + Dev("ttyACM0") + " (COM65)");
    EXPECT_EQ(ports[2].hardwareId, "USB\\VID_0483&PID_5753\\3776A");
    EXPECT_NE(ports[2].hardwareId.find("5753"), std::string::npos);
}

TEST_F(FakeSystem, SearchPortsMarksTheProgramsOwnDeviceAndFindsTheWantedPort)
{
    AddUart("ttyS0", 4);
    AddUsb("ttyUSB0", "1-1", "0483", "5737", "R1", "Vexlo Recorder");
    AddUsb("ttyACM0", "1-2", "0483", "5753", "3776A", "Vexlo Virtual ComPort");
    serial::PortMap map = Map();
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    auto line = std::make_shared<serial::MemoryLine>();
    serial::TComm comm(loop, dialogs, [line] { return std::make_unique<serial::MemoryDevice>(line); });

    // The recorder looks for its own product code, with its own marker text.
    auto found = serial::SearchPorts(comm, map, "5737", 33, "USB Port !");
    EXPECT_EQ(found.items, (std::vector<std::string>{"COM1    ", "COM33         USB Port !", "COM65    "}));
    EXPECT_EQ(found.selected, 1);
    EXPECT_TRUE(found.selectedIsDevice);
    EXPECT_FALSE(comm.PortOpen()); // the search opens nothing for good

    // The analyzer's code marks the other device; a wanted port that is absent is none.
    found = serial::SearchPorts(comm, map, "5753", 7, "USB instrument");
    EXPECT_EQ(found.items, (std::vector<std::string>{"COM1    ", "COM33    ", "COM65         USB instrument"}));
    EXPECT_EQ(found.selected, -1);
    EXPECT_FALSE(found.selectedIsDevice);

    // Afterwards the component follows the map to the device's current path.
    comm.SetCommPort(*serial::ComPortFromNumber(65));
    comm.SetPortOpen(true);
    EXPECT_EQ(line->openedPath, Dev("ttyACM0"));
}

TEST_F(FakeSystem, OverridesAddPathsAndIdentifiers)
{
    AddUsb("ttyUSB3", "1-4", "1a86", "7523", "", "USB Serial");
    const fs::path link = root / "sim-link";
    Write(root / "pts-standin", "");
    fs::create_symlink(root / "pts-standin", link);
    serial::PortMap map = Map();

    std::string error;
    EXPECT_FALSE(map.AddOverrides("7=" + link.string() + "@USB\\VID_0483&PID_5753;bad;300=/x;9=" + Dev("ttyUSB3"),
                                  &error));
    EXPECT_NE(error.find("\"bad\""), std::string::npos) << error;
    EXPECT_NE(error.find("\"300=/x\""), std::string::npos) << error;

    EXPECT_EQ(map.DevicePath(7), link.string());
    EXPECT_EQ(map.DevicePath(9), Dev("ttyUSB3"));
    EXPECT_EQ(map.PortNumber(link.string()), 7);
    EXPECT_EQ(map.PortNumber((root / "pts-standin").string()), 7) << "the link's target is the same port";
    EXPECT_EQ(map.PortNumber(Dev("ttyUSB3")), 9);

    const auto ports = map.Enumerate();
    ASSERT_EQ(ports.size(), 2u) << "ttyUSB3 is listed once, under its override";
    EXPECT_EQ(ports[0].number, 7);
    EXPECT_EQ(ports[0].hardwareId, "USB\\VID_0483&PID_5753");
    EXPECT_EQ(ports[0].displayName.substr(ports[0].displayName.size() - 6), "(COM7)");
    EXPECT_EQ(ports[1].number, 9);
    EXPECT_EQ(ports[1].hardwareId, "USB\\VID_1A86&PID_7523") << "from sysfs, no serial number";

    // An override whose path is gone is not listed.
    fs::remove(link);
    EXPECT_EQ(map.Enumerate().size(), 1u);
}

TEST_F(FakeSystem, OverridesComeFromTheEnvironment)
{
    setenv("PA_PORT_MAP", "12=/tmp/a;13=/tmp/b@USB\\VID_0483&PID_5753", 1);
    serial::PortMap map = Map();
    EXPECT_TRUE(map.AddOverridesFromEnvironment());
    unsetenv("PA_PORT_MAP");
    EXPECT_EQ(map.DevicePath(12), "/tmp/a");
    EXPECT_EQ(map.DevicePath(13), "/tmp/b");
}

// A USB device that comes back under another name keeps its number; a
// newcomer on its old name gets another.
TEST_F(FakeSystem, UsbDeviceKeepsItsNumberAcrossNames)
{
    AddUsb("ttyUSB0", "1-1", "0403", "6001", "FTAAA", "FT232R");
    serial::PortMap map = Map();
    ASSERT_EQ(map.PortNumber(Dev("ttyUSB0")), 33);

    // Unplugged: its number maps to nothing rather than to someone else.
    RemoveTty("ttyUSB0");
    RemoveUsb("1-1");
    AddUsb("ttyUSB0", "1-3", "10c4", "ea60", "CP01", "CP2102");
    EXPECT_EQ(map.DevicePath(33), "");
    EXPECT_EQ(map.PortNumber(Dev("ttyUSB0")), 34);

    // Back, as ttyUSB1.
    AddUsb("ttyUSB1", "1-1", "0403", "6001", "FTAAA", "FT232R");
    EXPECT_EQ(map.DevicePath(33), Dev("ttyUSB1"));
    EXPECT_EQ(map.DevicePath(34), Dev("ttyUSB0"));
    const auto ports = map.Enumerate();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].devicePath, Dev("ttyUSB1"));
    EXPECT_EQ(ports[0].number, 33);

    // The remembered numbers can be kept and given to a new map.
    serial::PortMap later = Map();
    for (const auto& [identity, number] : map.Assignments())
        later.RememberAssignment(identity, number);
    EXPECT_EQ(later.PortNumber(Dev("ttyUSB1")), 33);
}

TEST_F(FakeSystem, ByIdNameIsTheIdentityWhenPresent)
{
    AddUsb("ttyACM0", "1-2", "0483", "5753", "", "Vexlo");
    fs::create_directories(dev / "serial" / "by-id");
    fs::create_symlink("../../ttyACM0", dev / "serial" / "by-id" / "usb-Vexlo_TQX4870-if00");
    serial::PortMap map = Map();
    ASSERT_EQ(map.PortNumber(Dev("ttyACM0")), 65);
    ASSERT_EQ(map.Assignments().size(), 1u);
    EXPECT_EQ(map.Assignments().begin()->first, "by-id:usb-Vexlo_TQX4870-if00");
}

// A program that serves a port registers it in a private per-user folder; the
// map lists it with the identifier it poses with, and ignores registrations that
// someone else could have written.
TEST_F(FakeSystem, RegisteredPortsJoinTheMapOnlyFromAPrivateFolder)
{
    const fs::path registry = root / "run" / "power-analyzer" / "ports";
    Write(root / "pts-standin", "");
    std::string error;
    ASSERT_TRUE(serial::RegisterPort(registry.string(), "sim",
                                     "7=" + (root / "pts-standin").string() + "@USB\\VID_0483&PID_5753\\SIM",
                                     &error))
        << error;
    EXPECT_EQ(fs::status(registry).permissions() & fs::perms::all, fs::perms::owner_all);

    serial::PortMap map = Map();
    EXPECT_TRUE(map.AddOverridesFromRegistry(registry.string()));
    EXPECT_EQ(map.DevicePath(7), (root / "pts-standin").string());
    const auto ports = map.Enumerate();
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_NE(ports[0].hardwareId.find("PID_5753"), std::string::npos);

    // A registration file others may write is passed over; so is a whole folder.
    Write(registry / "foreign.port", "9=/tmp/elsewhere");
    fs::permissions(registry / "foreign.port", fs::perms::group_write, fs::perm_options::add);
    EXPECT_EQ(serial::RegisteredPorts(registry.string()).size(), 1u);
    fs::permissions(registry, fs::perms::others_write, fs::perm_options::add);
    EXPECT_TRUE(serial::RegisteredPorts(registry.string()).empty());
    fs::permissions(registry, fs::perms::others_write, fs::perm_options::remove);

    serial::UnregisterPort(registry.string(), "sim");
    serial::UnregisterPort(registry.string(), "../escape");  // never leaves the folder
    EXPECT_TRUE(serial::RegisteredPorts(registry.string()).empty());
    EXPECT_FALSE(serial::RegisterPort(registry.string(), "a/b", "1=/x", &error));
}
