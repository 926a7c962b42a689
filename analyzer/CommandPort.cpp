#include "analyzer/CommandPort.h"

#include <charconv>

#include "analyzer/MainForm.h"
#include "serial/PortMap.h"

namespace analyzer {

namespace {

// The port number of "7" or "COM7"; 0 when the text is a device path instead.
int PortNumberOf(const std::string &port) {
    const std::string digits = port.rfind("COM", 0) == 0 ? port.substr(3) : port;
    int n = 0;
    if (digits.empty() || !ParseInt(digits, n))
        return 0;
    return n;
}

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

bool ParseInt(const std::string &text, int &value) {
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

std::optional<serial::TBaudRate> RateOf(int baud) {
    for (int r = 0; r <= static_cast<int>(serial::TBaudRate::br230400); ++r) {
        const auto rate = static_cast<serial::TBaudRate>(r);
        if (serial::BaudRateValue(rate) == baud)
            return rate;
    }
    return std::nullopt;
}

std::string OpenCommandPort(TForm1 &form, const std::string &port, int baud, int address,
                            const MeasureEnvironment &env, std::ostream &err,
                            const std::string &prefix) {
    int number = PortNumberOf(port);
    std::string path;
    if (number != 0) {
        if (!serial::ComPortFromNumber(number)) {
            err << prefix << "COM numbers run from 1 to 255, not " << number << "\n";
            return {};
        }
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
        path = port;
    }
    form.Comm1.SetCommPort(*serial::ComPortFromNumber(number));
    form.Comm1.SetPathResolver([path](int) { return path; });
    form.Comm1.SetBaudRate(*RateOf(baud));
    form.state().InstrumentAddress = static_cast<std::uint8_t>(address);
    try {
        form.OpenInstrumentPort();
    } catch (const serial::ECommError &e) {
        err << prefix << "cannot open " << path << ": " << Trimmed(e.what()) << "\n";
        return {};
    }
    return path;
}

} // namespace analyzer
