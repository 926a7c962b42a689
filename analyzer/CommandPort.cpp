#include "analyzer/CommandPort.h"

#include <charconv>

#include "analyzer/CommandLine.h"
#include "analyzer/MainForm.h"
#include "serial/PortMap.h"

namespace analyzer {

namespace {

std::string Trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

void StreamDialogs::information(const std::string &text) {
    err_ << prefix_ << Trimmed(text) << "\n";
}

void StreamDialogs::error(const std::string &text) {
    err_ << prefix_ << Trimmed(text) << "\n";
}

bool IsInstrumentUsbPort(const std::string &portText)
{
    PortArgument port;
    std::string problem;
    if (!ParsePortArgument(portText, port, problem))
        return false;
    serial::PortMap map;
    map.AddOverridesFromEnvironment();
    const int number = port.number != 0 ? port.number : map.PortNumber(port.path);
    if (number == 0)
        return false;
    const std::string product = std::string("PID_") + InstrumentPID;
    for (const serial::PortInfo &info : map.Enumerate())
        if (info.number == number)
            return info.hardwareId.find(product) != std::string::npos;
    return false;
}

std::string OpenCommandPort(TForm1& form, const std::string& portText, int baud, int address,
                            const MeasureEnvironment& env, std::ostream& err, const std::string& prefix)
{
    // The port: a COM number through the port map, or a device path as given.
    PortArgument port;
    std::string problem;
    if (!ParsePortArgument(portText, port, problem)) {
        err << prefix << problem << "\n";
        return {};
    }
    int number = port.number;
    std::string path;
    if (number != 0) {
        if (env.paths) {
            path = env.paths(number);
        } else {
            serial::PortMap map;
            map.AddOverridesFromEnvironment();
            path = map.DevicePath(number);
        }
        if (path.empty()) {
            err << prefix << "COM" << number << " is not mapped to any device\n";
            return {};
        }
    } else {
        number = 1;
        path = port.path;
    }
    serial::TBaudRate rate{};
    if (!ParseBaudArgument(baud, rate, problem)) {
        err << prefix << problem << "\n";
        return {};
    }
    form.Comm1.SetCommPort(*serial::ComPortFromNumber(number));
    form.Comm1.SetPathResolver([path](int) { return path; });
    form.Comm1.SetBaudRate(rate);
    form.state().InstrumentAddress = static_cast<std::uint8_t>(address);
    try {
        form.OpenInstrumentPort();
    } catch (const serial::ECommError& e) {
        err << prefix << "cannot open " << path << ": " << Trimmed(e.what()) << "\n";
        return {};
    }
    return path;
}

} // namespace analyzer
