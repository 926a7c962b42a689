#include "analyzer/MeasureCommand.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "analyzer/MainForm.h"
#include "analyzer/RealTimeLoop.h"
#include "serial/PortMap.h"
#include "toolkit/Dialogs.h"
#include "toolkit/VirtualEventLoop.h"

namespace analyzer {

namespace {

constexpr int kNoBlockTimeoutMs = 10000;
constexpr int kWaitStepMs = 10;
constexpr int kStopButton = 8;
constexpr int kContinuousButton = 4;

// Message boxes of a run without a window go to the error stream; questions are
// answered No and file dialogs cancelled.
class StreamDialogs : public toolkit::Dialogs {
public:
    explicit StreamDialogs(std::ostream& err) : err_(err) {}
    void information(const std::string& text) override { err_ << "power-analyzer measure: " << text << "\n"; }
    void error(const std::string& text) override { err_ << "power-analyzer measure: " << text << "\n"; }
    bool question(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> openFile(const std::string&, const std::string&, const std::string&) override
    {
        return {};
    }
    std::optional<std::string> saveFile(const std::string&, const std::string&, const std::string&) override
    {
        return {};
    }
    bool printerSetup() override { return false; }

private:
    std::ostream& err_;
};

bool ParseInt(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// The port number of "7" or "COM7"; 0 when the text is a device path instead.
int PortNumberOf(const std::string& port)
{
    const std::string digits = port.rfind("COM", 0) == 0 ? port.substr(3) : port;
    int n = 0;
    if (digits.empty() || !ParseInt(digits, n))
        return 0;
    return n;
}

std::optional<serial::TBaudRate> RateOf(int baud)
{
    for (int r = 0; r <= static_cast<int>(serial::TBaudRate::br230400); ++r) {
        const auto rate = static_cast<serial::TBaudRate>(r);
        if (serial::BaudRateValue(rate) == baud)
            return rate;
    }
    return std::nullopt;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void PrintMeasurement(std::ostream& out, int n, const protocol::SamplingDataType& d)
{
    char line[256];
    std::snprintf(line, sizeof line,
                  "%d  U1 %.3f V  U2 %.3f V  U3 %.3f V  I1 %.4f A  I2 %.4f A  I3 %.4f A  "
                  "P %.3f W  f %.3f Hz\n",
                  n, static_cast<double>(d.U1_rms), static_cast<double>(d.U2_rms),
                  static_cast<double>(d.U3_rms), static_cast<double>(d.I1_rms),
                  static_cast<double>(d.I2_rms), static_cast<double>(d.I3_rms),
                  static_cast<double>(d.ActivePower), static_cast<double>(d.U1_Frequency));
    out << line << std::flush;
}

} // namespace

std::string MeasurementFileName(const std::string& pattern, int n)
{
    std::string name = pattern;
    const std::string number = std::to_string(n);
    for (auto at = name.find("{n}"); at != std::string::npos; at = name.find("{n}", at + number.size()))
        name.replace(at, 3, number);
    return name;
}

bool ParseMeasureOptions(const std::vector<std::string>& args, MeasureOptions& options,
                         std::string& error)
{
    bool havePort = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a != "--port" && a != "--baud" && a != "--address" && a != "--count" && a != "--out") {
            error = "unknown argument \"" + a + "\"";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        const std::string& v = args[++i];
        if (a == "--port") {
            options.port = v;
            havePort = !v.empty();
        } else if (a == "--out") {
            options.out = v;
        } else {
            int n = 0;
            const bool number = ParseInt(v, n);
            if (a == "--baud" && (!number || !RateOf(n))) {
                error = "--baud: " + v +
                        " is not one of 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, "
                        "38400, 56000, 57600, 76800, 115200, 230400";
                return false;
            }
            if (a == "--address" && (!number || n < 1 || n > 247)) {
                error = "--address: " + v + " is not an instrument address (1 to 247)";
                return false;
            }
            if (a == "--count" && (!number || n < 1)) {
                error = "--count: " + v + " is not a number of measurements (1 or more)";
                return false;
            }
            (a == "--baud" ? options.baud : a == "--address" ? options.address : options.count) = n;
        }
    }
    if (!havePort) {
        error = "--port is needed (a COM number or a device path)";
        return false;
    }
    if (options.out.empty()) {
        error = "--out needs a file name";
        return false;
    }
    return true;
}

int RunMeasure(const MeasureOptions& options, MeasureEnvironment& env, std::ostream& out,
               std::ostream& err)
{
    const std::string prefix = "power-analyzer measure: ";
    AnalyzerState state;
    StreamDialogs dialogs(err);
    TForm1 form(state, env.loop, dialogs, nullptr, env.devices);

    // The port: a COM number through the port map, or a device path as given.
    int number = PortNumberOf(options.port);
    std::string path;
    if (number != 0) {
        if (!serial::ComPortFromNumber(number)) {
            err << prefix << "COM numbers run from 1 to 255, not " << number << "\n";
            return 1;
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
            return 1;
        }
    } else {
        number = 1;
        path = options.port;
    }
    form.Comm1.SetCommPort(*serial::ComPortFromNumber(number));
    form.Comm1.SetPathResolver([path](int) { return path; });
    form.Comm1.SetBaudRate(*RateOf(options.baud));
    state.InstrumentAddress = static_cast<std::uint8_t>(options.address);

    try {
        form.OpenInstrumentPort();
    } catch (const serial::ECommError& e) {
        err << prefix << "cannot open " << path << ": " << Trimmed(e.what()) << "\n";
        return 1;
    }

    int taken = 0;
    bool writeFailed = false;
    form.Dispatcher.MeasurementAccepted = [&] {
        if (taken >= options.count || writeFailed)
            return;
        ++taken;
        const std::string name = MeasurementFileName(options.out, taken);
        std::ofstream file(name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(&state.Sampling_Data), sizeof state.Sampling_Data);
        file.close();
        if (!file) {
            err << prefix << "cannot write " << name << ": " << std::strerror(errno) << "\n";
            writeFailed = true;
            return;
        }
        PrintMeasurement(out, taken, state.Sampling_Data);
        if (taken >= options.count)
            form.SpeedButton(kStopButton).click();
    };

    form.SpeedButton(kContinuousButton).click();
    int seen = 0;
    std::int64_t deadline = env.loop.monotonicMs() + kNoBlockTimeoutMs;
    while (taken < options.count && !writeFailed) {
        if (env.loop.monotonicMs() >= deadline) {
            err << prefix << "no measurement block accepted from " << path << " within "
                << kNoBlockTimeoutMs / 1000 << " s (" << taken << " of " << options.count
                << " taken)\n";
            form.Comm1.SetPortOpen(false);
            return 1;
        }
        env.wait(kWaitStepMs);
        if (taken != seen) {
            seen = taken;
            deadline = env.loop.monotonicMs() + kNoBlockTimeoutMs;
        }
    }
    form.SpeedButton(kStopButton).click();
    form.Comm1.SetPortOpen(false);
    return writeFailed ? 1 : 0;
}

int RunMeasureCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    MeasureOptions options;
    std::string error;
    if (!ParseMeasureOptions(args, options, error)) {
        err << "power-analyzer measure: " << error << "\n"
            << "usage: power-analyzer measure --port PORT [--baud RATE] [--address A] "
               "[--count N] [--out PATH]\n";
        return 2;
    }
    RealTimeLoop loop;
    MeasureEnvironment env{loop, [&loop](int ms) { loop.wait(ms); }, {}, {}};
    return RunMeasure(options, env, out, err);
}

} // namespace analyzer
