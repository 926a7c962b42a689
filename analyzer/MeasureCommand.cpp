/*
 * Runs the measure command without showing the window: it builds the window's form (TForm1) around
 * a fresh AnalyzerState, opens the port through it and clicks the form's own continuous-measure
 * button, so polling and decoding are the form's scheduler and dispatcher. RunMeasureCommand
 * parses the arguments, installs SIGINT/SIGTERM handlers and hands a real-time loop to RunMeasure.
 * Each block the dispatcher accepts reaches the MeasurementAccepted callback, which writes the
 * numbered file, prints a line and publishes it. The callback and the polling loop share the
 * `taken` and `writeFailed` counters. The loop waits in 10 ms steps until the count, the duration,
 * a failed write, a signal or 10 s of silence ends it.
 */
#include "analyzer/MeasureCommand.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>

#include "analyzer/CommandLine.h"
#include "analyzer/CommandPort.h"
#include "analyzer/MainForm.h"
#include "analyzer/publish/AnalyzerPublishing.h"
#include "publish/Json.h"
#include "toolkit/NumberText.h"
#include "toolkit/RealTimeLoop.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Timer.h"
#include "toolkit/VirtualEventLoop.h"

namespace analyzer {

namespace {

// Silence limit between accepted blocks; the polling loop renews it each time `taken` moves, so it
// bounds the gap between blocks, not the whole run.
constexpr int kNoBlockTimeoutMs = 10000;
constexpr int kWaitStepMs = 10;
// Upper bound for the wait on the settings reply before measuring starts; it is counted in
// requested 10 ms steps.
constexpr int kSettingsReplyWaitMs = 1000;

// Prints one line per measurement: the measurement number, the three voltages, the three currents
// (four decimals), active power and the U1 frequency, each cast to double for the format; snprintf
// cuts anything past 255 characters.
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

// Replaces each "{n}" in the pattern with n; with pattern "m-{n}-{n}.kqm3" and n = 12 the result
// is "m-12-12.kqm3", and a pattern without "{n}" comes back unchanged, so every measurement
// overwrites the same file.
std::string MeasurementFileName(const std::string& pattern, int n)
{
    std::string name = pattern;
    const std::string number = std::to_string(n);
    // The next search starts just past the inserted number, so the digits just written are never
    // searched again.
    for (auto at = name.find("{n}"); at != std::string::npos; at = name.find("{n}", at + number.size()))
        name.replace(at, 3, number);
    return name;
}

// Walks the arguments once, taking a value after each valued option; a later repeat of an option
// overwrites the earlier value, and the first bad argument stops parsing with a message in
// `error`.
bool ParseMeasureOptions(const std::vector<std::string>& args, MeasureOptions& options,
                         std::string& error)
{
    bool havePort = false, haveCount = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--stats") {
            options.stats = true;
            continue;
        }
        bool publishing = false;
        // Publishing arguments are left to the publish module; once it has taken or recognised the
        // argument, a message it left in `error` ends parsing, otherwise the walk goes on.
        if (publish::TakePublishArgument(args, i, options.publish, publishing, error) || publishing) {
            if (!error.empty())
                return false;
            continue;
        }
        if (a != "--port" && a != "--baud" && a != "--address" && a != "--count" && a != "--seconds" &&
            a != "--out") {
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
            // A `--port ""` leaves havePort false, so an empty value is refused below like a
            // missing one.
            havePort = !v.empty();
        } else if (a == "--out") {
            options.out = v;
        } else {
            // Every remaining option needs a number; `rate` only serves the baud check, and
            // options.baud keeps the number n itself.
            int n = 0;
            const bool number = toolkit::ParseNumber(v, n);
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
            if (a == "--seconds" && (!number || n < 1)) {
                error = "--seconds: " + v + " is not a number of seconds (1 or more)";
                return false;
            }
            (a == "--baud"      ? options.baud
             : a == "--address" ? options.address
             : a == "--seconds" ? options.seconds
                                : options.count) = n;
            // Records whether a count was given explicitly, so the duration rule below can tell it
            // apart from the default count of 1.
            haveCount = haveCount || a == "--count";
        }
    }
    // A duration alone measures for that long, however many blocks it brings.
    if (options.seconds > 0 && !haveCount)
        options.count = std::numeric_limits<int>::max();
    if (!havePort) {
        error = "--port is needed (a COM number or a device path)";
        return false;
    }
    // The default pattern is not empty, so only an explicit empty `--out` reaches this.
    if (options.out.empty()) {
        error = "--out needs a file name";
        return false;
    }
    return true;
}

// Builds a form on its own state with dialogs that write to err, then measures as described in the
// header; return 2 means publishing could not start.
int RunMeasure(const MeasureOptions& options, MeasureEnvironment& env, std::ostream& out,
               std::ostream& err)
{
    const std::string prefix = "power-analyzer measure: ";
    AnalyzerState state;
    StreamDialogs dialogs(err, prefix);
    TForm1 form(state, env.loop, dialogs, nullptr, env.devices);

    CommandPort port;
    // The port's resolved path is used below in the publish summary and in the timeout message.
    if (!OpenCommandPort(form, options.port, options.baud, options.address, env.paths, err, prefix, port))
        return 1;
    const std::string& path = port.path;

    // Publishing (--publish): every measurement taken.
    AnalyzerPublishing publishing;
    // The summary sent when publishing starts looks like
    // {"command":"measure","port":"/dev/ttyACM0","address":1}; the port is closed before returning
    // 2 if publishing cannot start.
    if (options.publish.any()) {
        std::string summary = "{\"command\":\"measure\",\"port\":";
        publish::AppendJsonString(summary, path);
        summary += ",\"address\":" + std::to_string(options.address) + "}";
        if (!publishing.StartForCommand(options.publish, summary, env.loop, err, prefix)) {
            form.Comm1.SetPortOpen(false);
            return 2;
        }
    }

    int taken = 0;
    bool writeFailed = false;
    // Blocks after the count is reached or after a failed write are ignored. Numbering starts at
    // 1, and the file is written before the line is printed and published, so a failed write
    // prints nothing for that block and ends the loop below.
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
        publishing.Measurement(state.Sampling_Data, taken);
        // The last wanted block clicks StopMeasure from inside the callback, so no further
        // measurement read is scheduled.
        if (taken >= options.count)
            form.SpeedButton(button::StopMeasure).click();
    };

    // The window's USB supervision (the settings frame's timer): on the instrument's USB
    // port a device that went away is opened again as soon as it is back.
    if (port.instrumentUsb)
        state.CommPortType = kInstrumentUsbPort;
    // The timer starts enabled only for the instrument's USB port; every return after this point
    // disables it first.
    toolkit::Timer supervision(env.loop, UsbSupervisor::kIntervalMs, state.CommPortType == kInstrumentUsbPort);
    supervision.OnTimer = [&form] { form.Supervisor.Tick(); };

    const auto printStatistics = [&] {
        if (options.stats)
            out << serial::StatisticsText(form.Statistics) << std::flush;
    };

    // Ten seconds without a block end the run, from the opening on.
    const std::int64_t start = env.loop.monotonicMs();
    std::int64_t deadline = start + kNoBlockTimeoutMs;

    // Opening the port asked for the instrument's settings. Their reply comes first: a
    // measurement read sent on its heels would have both replies run together into one
    // frame, turned away as too long, and the first block asked for again.
    // The scheduler tick that reply arms runs before measuring starts, or it would send
    // a second measurement read behind the first.
    for (int waited = 0; (form.Statistics.accepted + form.Statistics.Rejected() == 0 ||
                          form.Continuous_Read_Timer.enabled()) &&
                         waited < kSettingsReplyWaitMs && !(env.stop && *env.stop);
         waited += kWaitStepMs)
        env.wait(kWaitStepMs);

    // Reached once a reply has been counted and the scheduler timer is idle, after about 1 s of
    // waiting, or on a signal; measuring starts whichever of these happened.
    form.SpeedButton(button::ContinuousMeasure).click();
    int seen = 0;
    // With `--seconds 5` this turns true 5000 ms after `start`; with seconds 0 it is never true
    // and only the count ends the loop.
    const auto timeUp = [&] {
        return options.seconds > 0 && env.loop.monotonicMs() - start >= std::int64_t{options.seconds} * 1000;
    };
    while (taken < options.count && !writeFailed && !timeUp() && !(env.stop && *env.stop)) {
        // Timeout exit: supervision is stopped, the port closed and statistics printed before
        // returning 1, with the number taken so far in the message.
        if (env.loop.monotonicMs() >= deadline) {
            err << prefix << "no measurement block accepted from " << path << " within "
                << kNoBlockTimeoutMs / 1000 << " s (" << taken << " taken)\n";
            supervision.setEnabled(false);
            form.Comm1.SetPortOpen(false);
            printStatistics();
            return 1;
        }
        env.wait(kWaitStepMs);
        // Any block accepted during the wait renews the deadline 10 s from now.
        if (taken != seen) {
            seen = taken;
            deadline = env.loop.monotonicMs() + kNoBlockTimeoutMs;
        }
    }
    supervision.setEnabled(false);
    form.SpeedButton(button::StopMeasure).click();
    form.Comm1.SetPortOpen(false);
    // Stopping by signal is reported but is not an error: the status below depends only on a
    // failed write.
    if (env.stop && *env.stop)
        err << prefix << "interrupted; " << taken << " measurement(s) taken\n";
    printStatistics();
    return writeFailed ? 1 : 0;
}

std::string MeasureUsage()
{
    return "Usage: power-analyzer measure --port PORT [--baud RATE] [--address A] [--count N]\n"
           "                              [--seconds S] [--out PATH] [--stats]\n"
           "Measures without a window, with the window's own polling: writes each measurement\n"
           "file and prints the voltages, currents, total active power and frequency of each.\n"
           "\n"
           "  --port PORT      a COM number (such as 7) or a device path (such as /dev/ttyACM0)\n"
           "  --baud RATE      line rate in baud (default 115200)\n"
           "  --address A      the instrument's slave address, 1 to 247 (default 1)\n"
           "  --count N        measurements to take (default 1; no limit with --seconds alone)\n"
           "  --seconds S      measure continuously for S seconds\n"
           "  --out PATH       measurement file name; {n} becomes the measurement number\n"
           "                   (default measurement-{n}.kqm3; without {n} each measurement\n"
           "                   replaces the last)\n"
           "  --stats          print the link statistics at the end (requests, replies\n"
           "                   accepted, CRC failures, time-outs, resends, replies too short\n"
           "                   or too long, reconnects, last round trip), one per line\n"
           + publish::PublishUsage() +
           "\n"
           "On the instrument's USB port a device that is unplugged and comes back is opened\n"
           "again. Ctrl-C stops and keeps the measurements taken. Exit status: 0 done, 1 the\n"
           "port cannot be opened, no measurement within 10 s or a file cannot be written,\n"
           "2 wrong arguments.\n";
}

// `--help` or `-h` anywhere in the arguments prints the usage and wins over any other argument,
// even a bad one.
int RunMeasureCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            out << MeasureUsage();
            return 0;
        }
    MeasureOptions options;
    std::string error;
    if (!ParseMeasureOptions(args, options, error)) {
        err << "power-analyzer measure: " << error << "\n"
            << "usage: power-analyzer measure --port PORT [--baud RATE] [--address A] [--count N] "
               "[--seconds S] [--out PATH] [--stats] [--publish URL] (see --help)\n";
        return 2;
    }
    // Static so that the capture-free lambda below, which converts to a plain handler, can reach
    // it; the handler only sets the flag, and RunMeasure checks it on every 10 ms step.
    static volatile std::sig_atomic_t stop = 0;
    struct sigaction sa {};
    sa.sa_handler = [](int) { stop = 1; };
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    toolkit::RealTimeLoop loop;
    // Empty device factory and path resolver, so real serial ports and the port map are used.
    MeasureEnvironment env{loop, [&loop](int ms) { loop.wait(ms); }, {}, {}, &stop};
    return RunMeasure(options, env, out, err);
}

} // namespace analyzer
