/*
 * Gives serial devices COM numbers from 1 to 255, reading sysfs and the device directory under
 * configurable roots. Scan lists the tty nodes present with their hardware ids and, for USB kinds,
 * an identity that stays the same for the same device. AssignNumbers gives each identity a number
 * it keeps once given: the name's default (ttyS 1–32, ttyUSB 33–64, ttyACM 65–96), or the first
 * free number from 33 when that is held. Overrides, from PA_PORT_MAP or the registry directory,
 * win over both. Enumerate, DevicePath and PortNumber each rescan, so they follow devices that
 * come and go.
 */
#include "serial/PortMap.h"
#include "serial/PortRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace serial {

namespace fs = std::filesystem;

namespace {

// The fallback search starts at kFirstUsbPort, so numbers 1 to 32 are only ever defaults of ttyS
// names or overrides.
constexpr int kMaxPort = 255;
constexpr int kFirstUsbPort = 33;

struct Kind {
    const char* prefix;
    int firstNumber;
};
// Order matters: "ttyS" must not match "ttyUSB"; the index has to be all digits.
constexpr Kind kKinds[] = {{"ttyUSB", 33}, {"ttyACM", 65}, {"ttyS", 1}};
constexpr int kPortsPerKind = 32;

// Kind and index of a tty name ("ttyUSB3" -> ttyUSB, 3); false for other names.
bool SplitName(const std::string& name, const Kind*& kind, int& index)
{
    for (const Kind& k : kKinds) {
        const std::string prefix = k.prefix;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string digits = name.substr(prefix.size());
        // At most four digits keeps stoi in range. A matched prefix followed by anything else
        // rejects the name without trying the later kinds.
        if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            return false;
        kind = &k;
        index = std::stoi(digits);
        return true;
    }
    return false;
}

int DefaultNumber(const std::string& name)
{
    const Kind* kind = nullptr;
    int index = 0;
    // Only indices 0 to 31 have a default: ttyUSB3 gives 33 + 3 = 36, while ttyS40 gives 0.
    if (!SplitName(name, kind, index) || index >= kPortsPerKind)
        return 0;
    return kind->firstNumber + index;
}

std::string DefaultName(int number)
{
    // The inverse of DefaultNumber; for example, 70 gives "ttyACM5".
    for (const Kind& k : kKinds)
        if (number >= k.firstNumber && number < k.firstNumber + kPortsPerKind)
            return k.prefix + std::to_string(number - k.firstNumber);
    return {};
}

bool IsUsbKind(const std::string& name)
{
    const Kind* kind = nullptr;
    int index = 0;
    // A first number other than 1 means ttyUSB or ttyACM.
    return SplitName(name, kind, index) && kind->firstNumber != 1;
}

std::string ReadLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    // sysfs values end in a newline; stripping trailing whitespace lets comparisons such as type
    // == "0" match.
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The file a path finally names (links followed); the path itself when it cannot be resolved.
std::string Resolve(const std::string& path)
{
    std::error_code ec;
    const fs::path p = fs::canonical(path, ec);
    return ec ? path : p.string();
}

bool Exists(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(p, ec);
}

} // namespace

PortMap::PortMap() = default;

PortMap::PortMap(Roots roots) : roots_(std::move(roots)) {}

void PortMap::AddOverride(int number, const std::string& path, const std::string& hardwareId)
{
    // Out-of-range numbers and empty paths are ignored without notice; a later entry for the same
    // number replaces the earlier one.
    if (number < 1 || number > kMaxPort || path.empty())
        return;
    overrides_[number] = {path, hardwareId};
}

// Entries are "number=path[@id]" separated by ';'. For example, "7=/dev/ttyX@ABC;bad" adds port 7
// with id ABC and rejects "bad" with the error text ignored port map entry "bad".
bool PortMap::AddOverrides(const std::string& entries, std::string* error)
{
    bool ok = true;
    std::size_t pos = 0;
    while (pos < entries.size()) {
        std::size_t end = entries.find(';', pos);
        if (end == std::string::npos)
            end = entries.size();
        const std::string item = entries.substr(pos, end - pos);
        // Stepping past the ';' also means an empty item, as in ";;", is skipped silently.
        pos = end + 1;
        if (item.empty())
            continue;
        const std::size_t eq = item.find('=');
        const std::string numberText = item.substr(0, eq);
        int number = 0;
        const bool digits = !numberText.empty() && numberText.size() <= 3 &&
                            std::all_of(numberText.begin(), numberText.end(),
                                        [](unsigned char c) { return std::isdigit(c); });
        if (digits)
            number = std::stoi(numberText);
        std::string path = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        std::string id;
        // "@identifier" at the end, as long as it is not part of the path.
        if (const std::size_t at = path.rfind('@'); at != std::string::npos && path.find('/', at) == std::string::npos) {
            id = path.substr(at + 1);
            path.erase(at);
        }
        if (number < 1 || number > kMaxPort || path.empty()) {
            ok = false;
            if (error)
                *error += (error->empty() ? "" : "; ") + std::string("ignored port map entry \"") + item + "\"";
            continue;
        }
        AddOverride(number, path, id);
    }
    return ok;
}

bool PortMap::AddOverridesFromEnvironment(std::string* error)
{
    const char* entries = std::getenv("PA_PORT_MAP");
    return entries ? AddOverrides(entries, error) : true;
}

bool PortMap::AddOverridesFromRegistry(const std::string& directory, std::string* error)
{
    bool ok = true;
    for (const std::string& entry : RegisteredPorts(directory))
        ok = AddOverrides(entry, error) && ok;
    return ok;
}

bool PortMap::AddSystemOverrides(std::string* error)
{
    // Both sources are read before combining. Registry entries replace environment ones for the
    // same number.
    const bool environment = AddOverridesFromEnvironment(error);
    const bool registry = AddOverridesFromRegistry(PortRegistryDirectory(), error);
    return environment && registry;
}

std::string PortMap::UsbDirectory(const std::string& ttyName) const
{
    std::error_code ec;
    // Both paths are made canonical so the prefix test in the walk compares resolved paths.
    const fs::path root = fs::canonical(roots_.sys, ec);
    if (ec)
        return {};
    fs::path dir = fs::canonical(fs::path(roots_.sys) / "class" / "tty" / ttyName / "device", ec);
    if (ec)
        return {};
    // Walk up to the USB device that carries the vendor and product ids,
    // never leaving the sysfs root.
    while (dir.string().size() > root.string().size() && dir.string().rfind(root.string(), 0) == 0) {
        if (Exists(dir / "idVendor") && Exists(dir / "idProduct"))
            return dir.string();
        dir = dir.parent_path();
    }
    return {};
}

std::string PortMap::HardwareId(const std::string& ttyName) const
{
    const std::string usb = UsbDirectory(ttyName);
    if (!usb.empty()) {
        // For example, idVendor "1a2b", idProduct "3c4d" and serial "X1" give
        // USB\VID_1A2B&PID_3C4D\X1; the serial keeps its case.
        std::string id = "USB\\VID_" + Upper(ReadLine(fs::path(usb) / "idVendor")) + "&PID_" +
                         Upper(ReadLine(fs::path(usb) / "idProduct"));
        const std::string serialNumber = ReadLine(fs::path(usb) / "serial");
        if (!serialNumber.empty())
            id += "\\" + serialNumber;
        return id;
    }
    // Non-USB ports fall back to the device's id file, prefixed with "ACPI\".
    const std::string pnp = ReadLine(fs::path(roots_.sys) / "class" / "tty" / ttyName / "device" / "id");
    return pnp.empty() ? std::string() : "ACPI\\" + pnp;
}

std::string PortMap::ByIdName(const std::string& ttyName) const
{
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(roots_.dev) / "serial" / "by-id", ec), end; !ec && it != end;
         it.increment(ec)) {
        // Links that cannot be read are skipped rather than ending the walk; the first link whose
        // target ends in the tty name wins.
        const fs::path target = fs::read_symlink(it->path(), ec);
        if (ec) {
            ec.clear();
            continue;
        }
        if (target.filename() == ttyName)
            return it->path().filename().string();
    }
    return {};
}

std::vector<PortMap::Present> PortMap::Scan() const
{
    std::vector<Present> found;
    std::error_code ec;
    const fs::path classDir = fs::path(roots_.sys) / "class" / "tty";
    for (fs::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const Kind* kind = nullptr;
        int index = 0;
        if (!SplitName(name, kind, index))
            continue;
        const fs::path node = fs::path(roots_.dev) / name;
        // A sysfs entry without a node under the device root is not listed.
        if (!Exists(node))
            continue;
        if (!IsUsbKind(name)) {
            // Built-in UART slots exist whether or not a UART is fitted; keep
            // those the kernel bound to a device and found a UART type for.
            const std::string type = ReadLine(it->path() / "type");
            if (!Exists(it->path() / "device") || type == "0")
                continue;
        }
        Present p;
        p.name = name;
        p.path = node.string();
        p.hardwareId = HardwareId(name);
        const std::string usb = UsbDirectory(name);
        if (!usb.empty())
            p.product = ReadLine(fs::path(usb) / "product");
        if (IsUsbKind(name)) {
            if (const std::string byId = ByIdName(name); !byId.empty()) {
                p.identity = "by-id:" + byId;
            } else if (!usb.empty()) {
                // Vendor, product, serial (or, without one, the USB socket path)
                // and the interface: the same device keeps the same identity.
                std::error_code e2;
                const fs::path device = fs::canonical(it->path() / "device", e2);
                const fs::path relative = e2 ? fs::path() : device.lexically_relative(usb);
                // The first component of the tty's device path below the USB directory names the
                // interface, as in "1-2:1.0". The text after its colon, "1.0", ends an identity
                // such as "usb:1a2b:3c4d:X1:1.0".
                const std::string iface = relative.empty() ? std::string() : relative.begin()->string();
                const std::string serialNumber = ReadLine(fs::path(usb) / "serial");
                p.identity = "usb:" + ReadLine(fs::path(usb) / "idVendor") + ":" +
                             ReadLine(fs::path(usb) / "idProduct") + ":" +
                             (serialNumber.empty() ? fs::path(usb).filename().string() : serialNumber) + ":" +
                             iface.substr(iface.find(':') == std::string::npos ? 0 : iface.find(':') + 1);
            }
        }
        found.push_back(std::move(p));
    }
    // Sorts by default number, then by name. Names without a default (index 32 and up) have 0 and
    // come first, so they are numbered first in AssignNumbers.
    std::sort(found.begin(), found.end(), [](const Present& a, const Present& b) {
        return DefaultNumber(a.name) != DefaultNumber(b.name) ? DefaultNumber(a.name) < DefaultNumber(b.name)
                                                              : a.name < b.name;
    });
    return found;
}

bool PortMap::NumberTaken(int number, const std::string& exceptIdentity) const
{
    // Every override number counts as taken, whether or not its path exists.
    if (overrides_.count(number))
        return true;
    for (const auto& [identity, n] : assigned_)
        if (n == number && identity != exceptIdentity)
            return true;
    return false;
}

void PortMap::RememberAssignment(const std::string& identity, int number)
{
    // Empty identities and numbers outside 1 to 255 are ignored.
    if (!identity.empty() && number >= 1 && number <= kMaxPort)
        assigned_[identity] = number;
}

void PortMap::AssignNumbers(const std::vector<Present>& present)
{
    for (const Present& p : present) {
        // Identities already numbered keep their number; devices without an identity get none here
        // and are numbered by NumberOf instead.
        if (p.identity.empty() || assigned_.count(p.identity))
            continue;
        int number = DefaultNumber(p.name);
        // For example, adapter A on ttyUSB0 gets 33. If A is unplugged and adapter B appears as
        // ttyUSB0, 33 is still A's, so B gets the first free number from 33 up, here 34.
        if (number == 0 || NumberTaken(number, p.identity)) {
            number = 0;
            // If every number from 33 to 255 is held, the device stays unnumbered and is left out
            // of Enumerate.
            for (int n = kFirstUsbPort; n <= kMaxPort && number == 0; ++n)
                if (!NumberTaken(n, p.identity))
                    number = n;
        }
        if (number != 0)
            assigned_[p.identity] = number;
    }
}

int PortMap::NumberOf(const Present& p) const
{
    if (!p.identity.empty()) {
        const auto it = assigned_.find(p.identity);
        return it == assigned_.end() ? 0 : it->second;
    }
    const int number = DefaultNumber(p.name);
    // A device without an identity cannot claim a number a known device holds.
    return number != 0 && !NumberTaken(number, {}) ? number : 0;
}

std::vector<PortInfo> PortMap::Enumerate()
{
    const std::vector<Present> present = Scan();
    // Enumerating records numbers for newly seen identities in assigned_ as a side effect.
    AssignNumbers(present);
    std::vector<PortInfo> ports;

    std::map<std::string, int> overridden; // resolved path -> number
    for (const auto& [number, o] : overrides_) {
        // Overrides whose path is absent are not listed, though DevicePath still returns their
        // path.
        if (!Exists(o.path))
            continue;
        const std::string resolved = Resolve(o.path);
        overridden[resolved] = number;
        std::string id = o.hardwareId, description = "Serial port";
        for (const Present& p : present) {
            // Matching by resolved path lets an override given as a symlink take its device's id
            // and product text.
            if (Resolve(p.path) == resolved) {
                if (id.empty())
                    id = p.hardwareId;
                if (!p.product.empty())
                    description = p.product;
            }
        }
        // The display name ends in "(COMn)", which the port search reads back to mark the
        // instrument's ports.
        ports.push_back({number, o.path, description + " " + o.path + " (COM" + std::to_string(number) + ")", id});
    }
    for (const Present& p : present) {
        const int number = NumberOf(p);
        // Skips devices whose number an override holds or whose node an override already lists, so
        // no node appears twice.
        if (number == 0 || overrides_.count(number) || overridden.count(Resolve(p.path)))
            continue;
        const std::string description =
            !p.product.empty() ? p.product : (IsUsbKind(p.name) ? "USB serial device" : "Serial port");
        ports.push_back({number, p.path, description + " " + p.path + " (COM" + std::to_string(number) + ")",
                         p.hardwareId});
    }
    std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) { return a.number < b.number; });
    return ports;
}

std::string PortMap::DevicePath(int number)
{
    if (number < 1 || number > kMaxPort)
        return {};
    if (const auto it = overrides_.find(number); it != overrides_.end())
        return it->second.path;
    // Scans and numbers here as Enumerate does, so a lookup works without an earlier Enumerate.
    const std::vector<Present> present = Scan();
    AssignNumbers(present);
    for (const Present& p : present)
        if (NumberOf(p) == number)
            return p.path;
    // The number belongs to a known device that is absent now.
    if (NumberTaken(number, {}))
        return {};
    const std::string name = DefaultName(number);
    if (name.empty())
        return {};
    // Not there now: its usual path, so that opening it reports the device as missing.
    for (const Present& p : present)
        if (p.name == name)
            return {}; // that node belongs to a device holding another number
    return (fs::path(roots_.dev) / name).string();
}

int PortMap::PortNumber(const std::string& devicePath)
{
    const std::string resolved = Resolve(devicePath);
    // Compares both the raw and the resolved path, so either a link or its target finds the
    // override.
    for (const auto& [number, o] : overrides_)
        if (o.path == devicePath || Resolve(o.path) == resolved)
            return number;
    const std::vector<Present> present = Scan();
    AssignNumbers(present);
    for (const Present& p : present)
        if (p.path == devicePath || Resolve(p.path) == resolved)
            return NumberOf(p);
    const fs::path path(devicePath);
    // The default-number fallback applies only to paths directly in the device root. For example,
    // /dev/ttyS3 gives 4 when no known device holds 4.
    if (path.parent_path() != fs::path(roots_.dev))
        return 0;
    const int number = DefaultNumber(path.filename().string());
    return number != 0 && !NumberTaken(number, {}) ? number : 0;
}

} // namespace serial
