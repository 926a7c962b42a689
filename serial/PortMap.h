#pragma once
#include <map>
#include <string>
#include <vector>

namespace serial {

// One serial port as the port list shows it.
struct PortInfo {
    int number = 0;          // n of COMn
    std::string devicePath;  // what to open
    std::string displayName; // ends in "(COMn)"
    std::string hardwareId;  // e.g. "USB\VID_0483&PID_5753\serial"; empty when unknown
};

// Turns port numbers (COM1..COM255, the numbers kept in settings and lists)
// into device paths and back.
//
// Default numbering:
//   COM1..COM32   /dev/ttyS0..ttyS31
//   COM33..COM64  /dev/ttyUSB0..ttyUSB31
//   COM65..COM96  /dev/ttyACM0..ttyACM31
// A USB serial device keeps the number it was first seen under for as long as
// the map lives, tied to its identity (its /dev/serial/by-id name, or vendor,
// product, serial number and USB path from sysfs), so a device that returns as
// ttyUSB1 after being ttyUSB0 keeps its COM number. A number already held by
// another device gives the newcomer the next free one from 33 on.
//
// Overrides put any path (a pseudo-terminal, a symbolic link) at a number and
// may declare the hardware identifier it poses with:
//   "7=/tmp/sim-link@USB\VID_0483&PID_5753;9=/dev/ttyUSB3"
// An override wins over the default device of its number.
class PortMap {
public:
    struct Roots {
        std::string sys = "/sys"; // sysfs root
        std::string dev = "/dev"; // device root
    };

    PortMap();
    explicit PortMap(Roots roots);

    // Adds overrides in the "n=path[@identifier];..." form. Items that do not
    // parse are skipped and reported in `error`; the good ones are kept.
    bool AddOverrides(const std::string& entries, std::string* error = nullptr);
    void AddOverride(int number, const std::string& path, const std::string& hardwareId = {});

    // Adds the overrides of the environment variable PA_PORT_MAP.
    bool AddOverridesFromEnvironment(std::string* error = nullptr);
    // Adds the ports registered by programs that serve one (see PortRegistry.h).
    bool AddOverridesFromRegistry(const std::string& directory, std::string* error = nullptr);
    // Adds what every window and command of the programs takes: PA_PORT_MAP, then the
    // ports in this user's registry (PortRegistryDirectory()), which win on a shared number.
    bool AddSystemOverrides(std::string* error = nullptr);

    // The device path of COMn; empty when n is outside 1..255 or maps to no device.
    std::string DevicePath(int number);

    // The number of a device path (or of a link to it); 0 when it has none.
    int PortNumber(const std::string& devicePath);

    // The ports present now, by ascending number.
    std::vector<PortInfo> Enumerate();

    // The identifier sysfs gives a tty ("ttyUSB0"): USB\VID_xxxx&PID_xxxx[\serial]
    // for USB devices, ACPI\<id> for ports with a PNP id, else empty.
    std::string HardwareId(const std::string& ttyName) const;

    // Numbers remembered for device identities (to keep them in settings).
    const std::map<std::string, int>& Assignments() const { return assigned_; }
    void RememberAssignment(const std::string& identity, int number);

private:
    struct Override {
        std::string path;
        std::string hardwareId;
    };
    struct Present {
        std::string name;       // ttyUSB0
        std::string path;       // /dev/ttyUSB0
        std::string identity;   // stable identity of a USB device; empty for others
        std::string hardwareId;
        std::string product;
    };

    std::vector<Present> Scan() const;
    void AssignNumbers(const std::vector<Present>& present);
    int NumberOf(const Present& p) const;
    std::string UsbDirectory(const std::string& ttyName) const;
    std::string ByIdName(const std::string& ttyName) const;
    bool NumberTaken(int number, const std::string& exceptIdentity) const;

    Roots roots_;
    std::map<int, Override> overrides_;
    std::map<std::string, int> assigned_; // identity -> number
};

} // namespace serial
