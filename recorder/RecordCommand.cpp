/*
 * Runs a recording without a window: arguments are parsed into RecordOptions, a RecorderApp is
 * built from the settings, and its form is driven through the same button clicks the window uses.
 * RunRecord opens a Modbus TCP device or a serial port, waits until the first polling cycle has
 * answered, and creates the record file. It then counts samples through the form's SampleTaken
 * hook until a limit, a signal or the record timer ends the run, and stops to save. StreamDialogs
 * turns the form's message boxes into error-stream lines and answers the save dialog with the
 * output name, while Progress reports the count as it goes.
 */
#include "recorder/RecordCommand.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "modbus/TcpClient.h"
#include "recorder/Files.h"
#include "recorder/RecorderApp.h"
#include "recorder/publish/RecorderPublishing.h"
#include "toolkit/NumberText.h"
#include "toolkit/RealTimeLoop.h"
#include "serial/PortDiscovery.h"
#include "serial/PortMap.h"
#include "settings/IniFile.h"
#include "toolkit/Dialogs.h"

namespace recorder {

namespace {

// Starts every line this command writes to the error stream, so its messages stand apart from the
// window code's own output.
constexpr char kPrefix[] = "modbus-recorder record: ";
constexpr int kWaitStepMs = 10;
// 1500 waits of kWaitStepMs; it has to match the "within 15 s" message in RunRecord.
constexpr int kFirstCycleTimeoutMs = 15000;

// Message boxes of a run without a window go to the error stream; the overwrite
// question is never asked (an existing output file is refused before).
class StreamDialogs : public toolkit::Dialogs {
public:
    // out is the record file name; saveFile hands it back, so the form's save step writes there
    // without asking.
    StreamDialogs(std::ostream& err, std::string out) : err_(err), out_(std::move(out)) {}
    void information(const std::string& text) override { say(text); }
    void error(const std::string& text) override { say(text); }
    // Refusing every question is harmless for overwriting, because RunRecord returns before this
    // point when the output file already exists.
    bool question(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> openFile(const std::string&, const std::string&, const std::string&) override
    {
        return {};
    }
    std::optional<std::string> saveFile(const std::string&, const std::string&, const std::string&) override
    {
        return out_;
    }
    bool printerSetup() override { return false; }
    // Every text said, in order; RunRecord counts these to detect a save that reported an error.
    std::vector<std::string> messages;

private:
    // Carriage returns become spaces and outer spaces are trimmed, so " \rPort busy " prints as
    // "Port busy"; the leading newline keeps the message off a progress bar line.
    void say(const std::string& text)
    {
        std::string t = text;
        for (char& c : t)
            if (c == '\r')
                c = ' ';
        const auto first = t.find_first_not_of(' ');
        // A text of spaces only becomes empty, because find_first_not_of returns npos.
        t = first == std::string::npos ? "" : t.substr(first, t.find_last_not_of(' ') - first + 1);
        messages.push_back(t);
        err_ << "\n" << kPrefix << t << "\n" << std::flush;
    }
    std::ostream& err_;
    std::string out_;
};

// Tries each index from 0 through br230400 and returns the rate whose value equals baud, so 9600
// maps to its rate and 1000 gives nullopt.
std::optional<serial::TBaudRate> RateOf(int baud)
{
    for (int r = 0; r <= static_cast<int>(serial::TBaudRate::br230400); ++r) {
        const auto rate = static_cast<serial::TBaudRate>(r);
        if (serial::BaudRateValue(rate) == baud)
            return rate;
    }
    return std::nullopt;
}

// The COM number of "7" or "COM7"; 0 for a device path.
int PortNumberOf(const std::string& port)
{
    // "COM7" gives 7 and "7" gives 7, while "/dev/ttyUSB0" fails to parse and "COM" leaves no
    // digits; both of those give 0, which means a device path.
    const std::string digits = port.rfind("COM", 0) == 0 ? port.substr(3) : port;
    int n = 0;
    return !digits.empty() && toolkit::ParseNumber(digits, n) ? n : 0;
}

// Progress on the error stream: a bar on a terminal, otherwise a plain line a second.
class Progress {
public:
    Progress(std::ostream& err, bool terminal, const RecordOptions& o) : err_(err), terminal_(terminal), o_(o) {}
    // Output is throttled to once every 0.2 s on a terminal and once a second otherwise, unless
    // force is set.
    void show(long samples, double elapsed, bool force = false)
    {
        if (!force && elapsed - last_ < (terminal_ ? 0.2 : 1.0))
            return;
        last_ = elapsed;
        // Stays at -1 when neither --samples nor --seconds was given, which selects the plain line
        // without a bar.
        double fraction = -1;
        if (o_.samples)
            fraction = static_cast<double>(samples) / static_cast<double>(*o_.samples);
        else if (o_.seconds)
            fraction = elapsed / *o_.seconds;
        char line[160];
        if (terminal_ && fraction >= 0) {
            const int width = 30;
            // For a fraction of 0.5 and a width of 30, filled is 15: "%.*s" prints 15 '#' and
            // "%*s" pads with 15 spaces. The fraction is capped at 1, so the bar never overflows.
            const int filled = static_cast<int>(std::lround(std::min(fraction, 1.0) * width));
            std::snprintf(line, sizeof line, "\r[%.*s%*s] %3d%%  %ld samples  %.0f s", filled,
                          "##############################", width - filled, "",
                          static_cast<int>(std::lround(std::min(fraction, 1.0) * 100)), samples, elapsed);
        } else {
            // On a terminal the leading "\r" redraws the same line; otherwise each report ends
            // with its own newline.
            std::snprintf(line, sizeof line, "%s%ld samples, %.0f s", terminal_ ? "\r" : "", samples, elapsed);
        }
        err_ << line << (terminal_ ? "" : "\n") << std::flush;
    }
    void end()
    {
        if (terminal_)
            err_ << "\n";
    }

private:
    std::ostream& err_;
    bool terminal_;
    const RecordOptions& o_;
    // Starts well below zero, so the first show passes the throttle at elapsed 0.
    double last_ = -10;
};

// Opens the serial port of --port (a COM number through the port map, or a device path
// as given) at the rate of --baud or the settings; 0, or the command's exit status.
int OpenSerialPort(const RecordOptions& o, RecordEnvironment& env, RecorderApp& app, std::string& path,
                   std::ostream& err)
{
    TForm1& form = app.form;
    int number = PortNumberOf(o.port);
    if (number != 0) {
        if (!serial::ComPortFromNumber(number)) {
            err << kPrefix << "COM numbers run from 1 to 255, not " << number << "\n";
            return 2;
        }
        // A paths function in the environment replaces the application's port map when it is set.
        path = env.paths ? env.paths(number) : app.ports.DevicePath(number);
        if (path.empty()) {
            err << kPrefix << "COM" << number << " is not mapped to any device\n";
            return 1;
        }
    } else {
        // For a device path the component still needs a COM number; 1 is used, and the resolver
        // returns the given path for any number.
        number = 1;
        path = o.port;
    }
    form.Comm1.SetCommPort(*serial::ComPortFromNumber(number));
    form.Comm1.SetPathResolver([path](int) { return path; });
    if (o.baud) {
        // ParseRecordOptions has already checked that --baud is one of RateOf's rates, so this
        // dereference has a value.
        form.Comm1.SetBaudRate(*RateOf(*o.baud));
    } else {
        // Index 2 is used when the settings hold no whole number. An index without a rate leaves
        // the component's rate as it was.
        int index = 2;
        try {
            index = settings::StrToInt(app.ini.ReadString("CommBaudrate", "Baudrate", "2"));
        } catch (const settings::EConvertError&) {
        }
        if (const auto rate = serial::BaudRateOfIndex(index))
            form.Comm1.SetBaudRate(*rate);
    }
    try {
        form.Comm1.SetPortOpen(true);
    } catch (const serial::ECommError& e) {
        std::string why = e.what();
        // Leading spaces of the component's error text are dropped.
        err << kPrefix << "cannot open " << path << ": " << why.substr(why.find_first_not_of(' ')) << "\n";
        return 1;
    }
    return 0;
}

} // namespace

std::string RecordUsage()
{
    return "Usage: modbus-recorder record --port PORT|tcp://HOST:PORT [--baud RATE] [--settings FILE] --out FILE.kqb\n"
           "                              [--samples N | --seconds S] [--stats]\n"
           "\n"
           "Polls the channels of the settings (slave addresses, parameters, switches,\n"
           "sample and save steps, Bus Mode or Single Slave Mode) and records them into a\n"
           "record file, with the same code as the window. Recording starts once every\n"
           "switched-on channel has answered; the file is saved at every save step and\n"
           "when the recording ends. Ctrl-C or SIGTERM stops it and keeps every sample.\n"
           "\n"
           "  --port PORT      a COM number (7, COM7), a device path (/dev/ttyUSB0), or a\n"
           "                   Modbus TCP device, tcp://HOST:PORT (port 502 when left\n"
           "                   out; the unit identifier is each channel's slave address)\n"
           "  --baud RATE      line rate (default: the settings' rate)\n"
           "  --settings FILE  the channel settings (default: the program's SysSet.ini)\n"
           "  --out FILE.kqb   the record file to make (\".kqb\" is added when missing);\n"
           "                   an existing file is not overwritten\n"
           "  --samples N      stop after N samples\n"
           "  --seconds S      stop after S seconds\n"
           "  --stats          print the link statistics after the file name (requests,\n"
           "                   replies accepted, CRC failures, time-outs, resends, replies\n"
           "                   too short or too long, malformed, exceptions, last round\n"
           "                   trip), one per line\n"
           + publish::PublishUsage() +
           "Without --samples or --seconds it records until interrupted or full (900000).\n"
           "Exit status: 0 done, 1 the port, the link or the file failed, 2 wrong arguments.\n";
}

// Later values override earlier ones. --stats and the publishing arguments take no part in the
// value check below.
bool ParseRecordOptions(const std::vector<std::string>& args, RecordOptions& o, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--stats") {
            o.stats = true;
            continue;
        }
        bool publishing = false;
        // A publishing argument is either taken, or flagged through publishing; a non-empty error
        // means it was malformed.
        if (publish::TakePublishArgument(args, i, o.publish, publishing, error) || publishing) {
            if (!error.empty())
                return false;
            continue;
        }
        if (a != "--port" && a != "--baud" && a != "--settings" && a != "--out" && a != "--samples" &&
            a != "--seconds") {
            error = "unknown argument \"" + a + "\" (see modbus-recorder record --help)";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        // Advances past the value, so the loop's ++i moves on to the next option.
        const std::string& v = args[++i];
        if (a == "--port") {
            o.port = v;
        } else if (a == "--settings") {
            o.settingsFile = v;
        } else if (a == "--out") {
            o.out = v;
        } else if (a == "--baud") {
            int baud = 0;
            if (!toolkit::ParseNumber(v, baud) || !RateOf(baud)) {
                error = "--baud: " + v + " is not one of 110, 300, 600, 1200, 2400, 4800, 9600, 14400, "
                        "19200, 38400, 56000, 57600, 76800, 115200, 230400";
                return false;
            }
            o.baud = baud;
        } else if (a == "--samples") {
            long n = 0;
            // The upper bound 900000 is the recording capacity named in the usage text.
            if (!toolkit::ParseNumber(v, n) || n < 1 || n > 900000) {
                error = "--samples: " + v + " is not a number of samples (1 to 900000)";
                return false;
            }
            o.samples = n;
        } else {
            double s = 0;
            // Rejects NaN, infinity, zero and negative numbers.
            if (!toolkit::ParseNumber(v, s) || !std::isfinite(s) || s <= 0) {
                error = "--seconds: " + v + " is not a positive number of seconds";
                return false;
            }
            o.seconds = s;
        }
    }
    if (o.port.empty()) {
        error = "--port is needed (a COM number, a device path or tcp://HOST:PORT)";
        return false;
    }
    if (o.out.empty()) {
        error = "--out is needed (the record file to make)";
        return false;
    }
    if (o.samples && o.seconds) {
        error = "give --samples or --seconds, not both";
        return false;
    }
    return true;
}

int RunRecord(const RecordOptions& o, RecordEnvironment& env, std::ostream& out, std::ostream& err)
{
    const std::string outFile = WithRecordExtension(o.out);
    std::error_code ec;
    // An error while checking counts as "does not exist" here, because ec suppresses the
    // exception.
    if (std::filesystem::exists(outFile, ec)) {
        err << kPrefix << outFile << " already exists; choose another name or remove it\n";
        return 2;
    }
    const std::string settingsFile = o.settingsFile.empty() ? env.settingsFile : o.settingsFile;
    // A missing default settings file is passed on. An explicit one must exist, and then no
    // defaults file is given to the app.
    if (!o.settingsFile.empty() && !std::filesystem::is_regular_file(o.settingsFile, ec)) {
        err << kPrefix << "no settings file " << o.settingsFile << "\n";
        return 2;
    }
    StreamDialogs dialogs(err, outFile);
    RecorderApp app(RecorderEnvironment{env.loop, dialogs, env.devices, settingsFile,
                                        o.settingsFile.empty() ? env.settingsDefaults : "", env.dataDir});
    if (!app.Start(false))
        return 2; // the settings could not be applied; the reason is printed
    TForm1& form = app.form;
    // Publishing (--publish): every stored sample and every change of the link.
    RecorderPublishing publishing(form);
    if (o.publish.any() && !publishing.StartForCommand(o.publish, env.loop, err, kPrefix))
        return 2;

    std::string path;
    if (o.port.rfind("tcp://", 0) == 0) {
        // A Modbus TCP device: connected to without blocking, given up after its time-out.
        std::string host, error;
        int port = 0;
        if (!modbus::ParseTcpAddress(o.port.substr(6), host, port, error)) {
            err << kPrefix << "--port: " << error << "\n";
            return 2;
        }
        form.UseTcp(true);
        form.Tcp.SetAddress(host, port);
        form.Tcp.Open();
        path = form.Tcp.Name();
        // Waits until the client is connected or waiting, or until a signal arrives; IsOpen then
        // decides between success and failure.
        while (form.Tcp.state() != modbus::TcpClient::State::Connected &&
               form.Tcp.state() != modbus::TcpClient::State::Waiting && !(env.stop && *env.stop))
            env.wait(kWaitStepMs);
        if (!form.Tcp.IsOpen()) {
            err << kPrefix << "cannot connect to " << path << ": " << form.Tcp.LastError() << "\n";
            return 1;
        }
    } else if (const int failed = OpenSerialPort(o, env, app, path, err)) {
        return failed;
    }

    const auto& c = app.state.comData;
    if (c.ChannelCount == 0)
        err << kPrefix << "no channel is switched on; ChA is polled and the samples hold its value\n";
    // With no channel switched on, ChA is still polled, so the count shown is at least 1.
    err << kPrefix << "recording " << std::max(c.ChannelCount, 1) << " channel(s) in "
        << (form.BusMode() ? "Bus Mode" : "Single Slave Mode") << " every "
        << form.RecordTimer.interval() / 1000.0 << " s from " << path << " into " << outFile << "\n";

    // Sample first until every channel has answered, so no sample holds a value never read.
    form.SeSkinSpeedButton6.click();
    // In Bus Mode every channel must have answered once: with 3 channels, 3 accepted replies are
    // needed. Single Slave Mode needs one reply.
    const auto cycleDone = [&] {
        return form.BusMode() ? form.Statistics.accepted >= static_cast<std::uint64_t>(std::max(c.ChannelCount, 1))
                              : form.Statistics.accepted >= 1;
    };
    for (int waited = 0; !cycleDone(); waited += kWaitStepMs) {
        if ((env.stop && *env.stop) || waited >= kFirstCycleTimeoutMs) {
            err << kPrefix << (waited >= kFirstCycleTimeoutMs ? "no reply from the slaves within 15 s"
                                                               : "interrupted before recording began")
                << "\n";
            form.FormClose();
            // A time-out exits with 1, while a signal before recording exits with 0.
            return waited >= kFirstCycleTimeoutMs ? 1 : 0;
        }
        env.wait(kWaitStepMs);
    }

    try {
        form.SeSkinSpeedButton1.click(); // New: the file and its first block
    } catch (const RecordFileError& e) {
        err << kPrefix << e.what() << "\n";
        form.FormClose();
        return 1;
    }
    // The New click can return without throwing and still leave the file inactive; that also ends
    // the run with status 1.
    if (app.state.RecordControl.Active == 0)
        return 1;
    long samples = 0;
    // Samples are counted only through this hook, which is set after the file exists, so the
    // waiting cycles are not counted.
    form.SampleTaken = [&] { ++samples; };
    form.SeSkinSpeedButton8.click();
    // Elapsed time, and with it --seconds, is measured from here and not from the opening of the
    // port.
    const std::int64_t start = env.loop.monotonicMs();
    Progress progress(err, env.terminal, o);
    bool interrupted = false;
    for (;;) {
        const double elapsed = static_cast<double>(env.loop.monotonicMs() - start) / 1000.0;
        progress.show(samples, elapsed);
        if (o.samples && samples >= *o.samples)
            break;
        if (o.seconds && elapsed >= *o.seconds)
            break;
        if (env.stop && *env.stop) {
            interrupted = true;
            break;
        }
        if (!form.RecordTimer.enabled())
            break; // ended by the link failure or the capacity limit
        env.wait(kWaitStepMs);
    }
    // The run failed only when the record timer stopped on its own, short of the capacity and of
    // both limits, and without a signal. The seconds check uses the time now, so --seconds 2.5
    // compares against 2500 ms.
    const bool failed = !form.RecordTimer.enabled() && samples < kCapacity && !interrupted &&
                        !(o.samples && samples >= *o.samples) &&
                        !(o.seconds && env.loop.monotonicMs() - start >= *o.seconds * 1000);
    const std::size_t messagesBefore = dialogs.messages.size();
    form.SeSkinSpeedButton9.click(); // stop recording: saves every sample taken
    form.FormClose();
    // Saving reports problems only through message boxes, so any message added by the stop click
    // counts as a failed save.
    const bool saveFailed = dialogs.messages.size() > messagesBefore;
    // Forced, so the final count appears even within the throttle interval.
    progress.show(samples, static_cast<double>(env.loop.monotonicMs() - start) / 1000.0, true);
    progress.end();
    const auto& s = form.Statistics;
    err << kPrefix << (interrupted ? "interrupted; " : "") << samples << " samples in " << outFile << "; "
        << s.requests << " requests, " << s.accepted << " replies accepted, " << s.Rejected()
        << " rejected, " << s.timeouts << " time-outs\n";
    // Standard output carries only the file name and, with --stats, the statistics, which keeps it
    // usable by scripts.
    out << outFile << "\n";
    if (o.stats)
        out << serial::StatisticsText(s);
    // Exit status 1 for a link failure or a failed save, 0 otherwise, including after a signal.
    return failed || saveFailed ? 1 : 0;
}

int RunRecordCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // --help or -h anywhere in the arguments prints the usage and skips every other check.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            out << RecordUsage();
            return 0;
        }
    RecordOptions options;
    std::string error;
    if (!ParseRecordOptions(args, options, error)) {
        err << kPrefix << error << "\n";
        return 2;
    }
    // Static, so the capture-less handler lambda can reach it; a lambda without captures converts
    // to the plain function pointer that sigaction needs.
    static volatile std::sig_atomic_t stop = 0;
    struct sigaction sa {};
    sa.sa_handler = [](int) { stop = 1; };
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    toolkit::RealTimeLoop loop;
    const RecorderFiles files = FindRecorderFiles();
    // Two environment members are left empty, so the app's own device list and port map are used.
    // stop links the signal handler to the waits in RunRecord.
    RecordEnvironment env{loop, [&loop](int ms) { loop.wait(ms); }, {}, {}, files.settingsFile,
                          files.settingsDefaults, files.dataDir, &stop, isatty(STDERR_FILENO) != 0};
    return RunRecord(options, env, out, err);
}

} // namespace recorder
