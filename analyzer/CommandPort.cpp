/*
 * Opens the form's serial port for a headless command and writes the form's message boxes as lines
 * on the error stream. OpenCommandPort checks the --port and --baud values first. It then builds
 * the resolver that maps a COM number to a device path: a shared PortMap, or the test's resolver
 * when one is given. It records whether the port is the instrument's USB device. Only then does it
 * set the component's port, resolver and rate, and open it through the form.
 */
#include "analyzer/CommandPort.h"

#include <memory>

#include "analyzer/CommandLine.h"
#include "analyzer/MainForm.h"
#include "serial/PortMap.h"

namespace analyzer {

namespace {

// Strips spaces only, not tabs or newlines; a text of nothing but spaces gives "". For example "
// Timeout  " gives "Timeout".
std::string Trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

void StreamDialogs::information(const std::string &text) {
    // information and error write the same line, so the stream does not tell them apart.
    err_ << prefix_ << Trimmed(text) << "\n";
}

void StreamDialogs::error(const std::string &text) {
    err_ << prefix_ << Trimmed(text) << "\n";
}

namespace {

// Whether COMn of the map is the instrument's own USB serial device.
bool IsInstrumentUsbPort(serial::PortMap &map, int number)
{
    // Only the first enumerated entry with this COM number decides. A number the enumeration lacks
    // counts as not the instrument's.
    const std::string product = std::string("PID_") + InstrumentPID;
    for (const serial::PortInfo &info : map.Enumerate())
        if (info.number == number)
            return info.hardwareId.find(product) != std::string::npos;
    return false;
}

} // namespace

bool OpenCommandPort(TForm1 &form, const std::string &portText, int baud, int address,
                     const serial::TComm::PathResolver &paths, std::ostream &err,
                     const std::string &prefix, CommandPort &opened)
{
    PortArgument port;
    std::string problem;
    if (!ParsePortArgument(portText, port, problem)) {
        err << prefix << problem << "\n";
        return false;
    }
    serial::TBaudRate rate{};
    if (!ParseBaudArgument(baud, rate, problem)) {
        err << prefix << problem << "\n";
        return false;
    }
    // opened is reset only after both values have parsed, so a usage failure leaves the caller's
    // CommandPort as it was.
    opened = {};
    serial::TComm::PathResolver resolver;
    if (paths) {
        resolver = paths;
    } else {
        // The map lives as long as the component keeps asking it.
        auto map = std::make_shared<serial::PortMap>();
        std::string problems;
        if (!map->AddSystemOverrides(&problems))
            err << prefix << problems << "\n";
        resolver = [map](int n) { return map->DevicePath(n); };
        // A device path is looked up in the map for its COM number, so a path can still be
        // recognised as the instrument's USB device; 0 means the map does not know it. With a test
        // resolver, instrumentUsb stays false.
        const int number = port.number != 0 ? port.number : map->PortNumber(port.path);
        opened.instrumentUsb = number != 0 && IsInstrumentUsbPort(*map, number);
    }
    if (port.number != 0) {
        opened.number = port.number;
        opened.path = resolver(port.number);
        if (opened.path.empty()) {
            err << prefix << "COM" << port.number << " is not mapped to any device\n";
            return false;
        }
    } else {
        // A device path is opened as given, every time.
        opened.path = port.path;
        // This resolver ignores the number it is given, so every reopening uses the same name.
        // opened.number keeps its default of 1.
        resolver = [path = port.path](int) { return path; };
    }
    form.Comm1.SetCommPort(*serial::ComPortFromNumber(opened.number));
    form.Comm1.SetPathResolver(resolver);
    form.Comm1.SetBaudRate(rate);
    form.state().InstrumentAddress = static_cast<std::uint8_t>(address);
    // The instrument address is already stored in the state before the opening. Only ECommError is
    // turned into a message; other exceptions pass through.
    try {
        form.OpenInstrumentPort();
    } catch (const serial::ECommError &e) {
        err << prefix << "cannot open " << opened.path << ": " << Trimmed(e.what()) << "\n";
        return false;
    }
    return true;
}

} // namespace analyzer
