#include "analyzer/MeasureCommand.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "analyzer/CommandLine.h"
#include "analyzer/CommandPort.h"
#include "analyzer/MainForm.h"
#include "toolkit/RealTimeLoop.h"
#include "serial/PortMap.h"
#include "toolkit/Dialogs.h"
#include "toolkit/VirtualEventLoop.h"

namespace analyzer {

namespace {

constexpr int kNoBlockTimeoutMs = 10000;
constexpr int kWaitStepMs = 10;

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
            serial::TBaudRate rate{};
            if (a == "--baud" && !number) {
                error = "--baud: " + v + " is not a number";
                return false;
            }
            if (a == "--baud" && !ParseBaudArgument(n, rate, error))
                return false;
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
    StreamDialogs dialogs(err, prefix);
    TForm1 form(state, env.loop, dialogs, nullptr, env.devices);

    const std::string path = OpenCommandPort(form, options.port, options.baud, options.address, env, err, prefix);
    if (path.empty())
        return 1;

    int taken = 0;
    bool writeFailed = false;
    form.Dispatcher.MeasurementAccepted = [&] {
        if (taken >= options.count || writeFailed)
            return;
        ++taken;
        const std::string name = MeasurementFileName(options.out, taken);
        try {
            files::WriteMeasurementFile(name, state.Sampling_Data);
        } catch (const files::FileError& e) {
            err << prefix << "cannot write " << name << ": " << e.what() << "\n";
            writeFailed = true;
            return;
        }
        PrintMeasurement(out, taken, state.Sampling_Data);
        if (taken >= options.count)
            form.SpeedButton(button::StopMeasure).click();
    };

    form.SpeedButton(button::ContinuousMeasure).click();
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
    form.SpeedButton(button::StopMeasure).click();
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
    toolkit::RealTimeLoop loop;
    MeasureEnvironment env{loop, [&loop](int ms) { loop.wait(ms); }, {}, {}};
    return RunMeasure(options, env, out, err);
}

} // namespace analyzer
