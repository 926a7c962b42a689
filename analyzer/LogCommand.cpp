/*
 * Runs the log command: measures continuously without a window and writes minimum, average and
 * maximum per interval to a CSV trend log, with an optional second log of harmonics and optional
 * publishing. RunLogCommand parses the options, installs a SIGINT/SIGTERM stop flag and calls
 * RunLog with a real-time loop and the wall clock. RunLog opens the log files, then the form and
 * port. It waits for the settings reply and starts continuous measurement, adding each accepted
 * measurement to every channel. A 10 ms loop advances the interval clocks until a stop, the end
 * time or a write failure. Finally the interval in progress is written and the counts reported.
 */
#include "analyzer/LogCommand.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <memory>

#include <unistd.h>

#include "analyzer/CommandLine.h"
#include "analyzer/CommandPort.h"
#include "analyzer/MainForm.h"
#include "analyzer/publish/AnalyzerPublishing.h"
#include "publish/Json.h"
#include "analyzer/trend/TrendFile.h"
#include "analyzer/trend/TrendLogger.h"
#include "toolkit/NumberText.h"
#include "toolkit/RealTimeLoop.h"
#include "toolkit/Timer.h"

namespace analyzer {

namespace {

// The poll step of the waiting loops, 1000 ms for the settings reply, and at most one plain
// progress line every 10 s.
constexpr int kWaitStepMs = 10;
constexpr int kSettingsReplyWaitMs = 1000;
constexpr int kPlainProgressEveryMs = 10000;
const std::string kPrefix = "power-analyzer log: ";

// tm_gmtoff is the local offset east of UTC in seconds at that instant, for example 3600 at UTC+1.
// RunLog takes it once, so the channels keep the offset of the start for the whole run.
int UtcOffsetNow(double unixSeconds)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<int>(tm.tm_gmtoff);
}

// One log file with its interval clock: the logger hands each closed interval to the
// writer.
struct LogChannel {
    // The logger's callback captures this, so a LogChannel must stay where it was built: it is
    // never copied or moved.
    LogChannel(const trend::ParameterSet& set, int interval, int offset)
        : logger(set, interval, offset, [this](const trend::TrendInterval& i) { Write(i); })
    {
    }
    // Each closed interval goes to the publisher's hook, if set, before it is queued for the file.
    // An interval with count 0 counts as empty.
    void Write(const trend::TrendInterval& i)
    {
        if (Closed)
            Closed(i);
        writer.Queue(i);
        ++intervals;
        empty += i.count == 0;
    }
    // Writes what closed in one step of the clock (the writer syncs it on its thread).
    void Flush()
    {
        // After the first failure no more writes are tried, and error keeps that first reason; the
        // run loop watches failed.
        if (!failed && !writer.Flush(error))
            failed = true;
    }
    void Add(const protocol::SamplingDataType& data, double now)
    {
        logger.Add(data, now);
        Flush();
    }
    void Advance(double now)
    {
        logger.Advance(now);
        Flush();
    }
    // Finish closes the interval in progress as far as it came, writes it, then syncs the file.
    void Finish()
    {
        logger.Finish();
        Flush();
        if (!failed && !writer.Sync(error))
            failed = true;
    }
    trend::TrendLogger logger;
    trend::TrendFileWriter writer;
    std::function<void(const trend::TrendInterval&)> Closed; // the publisher's hook
    bool failed = false;
    std::string error;
    int intervals = 0, empty = 0;
};

// Opens the log with the header of this parameter set and reports a cut torn line. If the file
// already holds intervals, the logger skips through the last one's start, so continuing a log
// never writes an interval twice.
bool OpenChannel(LogChannel& c, const trend::ParameterSet& set, const std::string& path, std::ostream& err)
{
    std::string error;
    if (!c.writer.Open(path, trend::HeaderLine(set.parameters()), error)) {
        err << kPrefix << error << "\n";
        return false;
    }
    if (c.writer.tornBytes() > 0)
        err << kPrefix << path << ": cut away a torn last line of " << c.writer.tornBytes()
            << " bytes (an interval a crash left half written)\n";
    if (c.writer.lastStart()) {
        err << kPrefix << "appending to " << path << " after " << trend::IsoTime(*c.writer.lastStart()) << "\n";
        c.logger.SkipThrough(*c.writer.lastStart());
    }
    return true;
}

} // namespace

// "log.csv" gives "log.harmonics.csv" and "log" gives "log.harmonics.csv". The test is
// case-sensitive and needs text before the extension, so ".csv" gives ".csv.harmonics.csv".
std::string HarmonicsLogName(const std::string& out)
{
    const std::string ext = ".csv";
    const bool csv = out.size() > ext.size() && out.compare(out.size() - ext.size(), ext.size(), ext) == 0;
    return (csv ? out.substr(0, out.size() - ext.size()) : out) + ".harmonics.csv";
}

bool ParseLogOptions(const std::vector<std::string>& args, LogOptions& o, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--stats" || a == "--harmonics") {
            (a == "--stats" ? o.stats : o.harmonics) = true;
            continue;
        }
        bool publishing = false;
        // An argument the publishing options took, or claimed as theirs, ends here; an error they
        // set fails the parse.
        if (publish::TakePublishArgument(args, i, o.publish, publishing, error) || publishing) {
            if (!error.empty())
                return false;
            continue;
        }
        if (a != "--port" && a != "--baud" && a != "--address" && a != "--interval" && a != "--out" &&
            a != "--hours") {
            error = "unknown argument \"" + a + "\"";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        const std::string& v = args[++i];
        int n = 0;
        // Every value is tried as a number, but only --baud, --address and --interval use the
        // result.
        const bool number = toolkit::ParseNumber(v, n);
        if (a == "--port") {
            o.port = v;
        } else if (a == "--out") {
            o.out = v;
        } else if (a == "--hours") {
            double h = 0;
            // !(h > 0) also refuses NaN; the upper bound is 24 x 366 = 8784 hours.
            if (!toolkit::ParseNumber(v, h) || !(h > 0) || h > 24 * 366) {
                error = "--hours: " + v + " is not a number of hours (more than 0)";
                return false;
            }
            o.hours = h;
        } else if (a == "--baud") {
            serial::TBaudRate rate{};
            if (!number) {
                error = "--baud: " + v + " is not a number";
                return false;
            }
            if (!ParseBaudArgument(n, rate, error))
                return false;
            // The number is kept and turned into a rate again by OpenCommandPort; the check here
            // only refuses a rate early.
            o.baud = n;
        } else if (a == "--address") {
            if (!number || n < 1 || n > 247) {
                error = "--address: " + v + " is not an instrument address (1 to 247)";
                return false;
            }
            o.address = n;
        } else {
            // The list of allowed names leaves only --interval for this branch.
            if (!number || n < 1 || n > 3600) {
                error = "--interval: " + v + " is not an interval in seconds (1 to 3600)";
                return false;
            }
            o.interval = n;
        }
    }
    if (o.port.empty()) {
        error = "--port is needed (a COM number or a device path)";
        return false;
    }
    // An interval of 0 was never given, since parsing refuses any value below 1.
    if (o.interval == 0) {
        error = "--interval is needed (seconds, 1 to 3600)";
        return false;
    }
    if (o.out.empty()) {
        error = "--out is needed (the log file, FILE.csv)";
        return false;
    }
    return true;
}

int RunLog(const LogOptions& options, LogEnvironment& env, std::ostream& out, std::ostream& err)
{
    // env.stop may be null; then only the end time or a write failure ends the run.
    const auto stopped = [&env] { return env.stop && *env.stop; };
    const double startUnix = env.unixNow();
    const int offset = UtcOffsetNow(startUnix);

    const trend::MainParameters mainSet;
    const trend::HarmonicParameters harmonicSet;
    LogChannel main(mainSet, options.interval, offset);
    std::unique_ptr<LogChannel> harmonics;
    // The log files are opened before the port, so a file problem fails before the instrument is
    // touched.
    if (!OpenChannel(main, mainSet, options.out, err))
        return 1;
    if (options.harmonics) {
        harmonics = std::make_unique<LogChannel>(harmonicSet, options.interval, offset);
        if (!OpenChannel(*harmonics, harmonicSet, HarmonicsLogName(options.out), err))
            return 1;
    }

    AnalyzerState state;
    StreamDialogs dialogs(err, kPrefix);
    TForm1 form(state, env.loop, dialogs, nullptr, env.devices);
    CommandPort port;
    if (!OpenCommandPort(form, options.port, options.baud, options.address, env.paths, err, kPrefix, port))
        return 1;

    // Publishing (--publish): every measurement and every closed interval of the log.
    AnalyzerPublishing publishing;
    if (options.publish.any()) {
        std::string summary = "{\"command\":\"log\",\"port\":";
        publish::AppendJsonString(summary, port.path);
        summary += ",\"interval_s\":" + std::to_string(options.interval) + "}";
        // A publishing setup failure closes the port again and gives status 2.
        if (!publishing.StartForCommand(options.publish, summary, env.loop, err, kPrefix)) {
            form.Comm1.SetPortOpen(false);
            return 2;
        }
        // Only the main log's intervals are published; the harmonics log has no hook.
        main.Closed = [&publishing, &mainSet, &options](const trend::TrendInterval& i) {
            publishing.Interval(i, mainSet, options.interval);
        };
    }

    int measurements = 0;
    // Each accepted measurement is counted, then added to both channels with one shared timestamp.
    form.Dispatcher.MeasurementAccepted = [&] {
        const double now = env.unixNow();
        ++measurements;
        publishing.Measurement(state.Sampling_Data, measurements);
        main.Add(state.Sampling_Data, now);
        if (harmonics)
            harmonics->Add(state.Sampling_Data, now);
    };

    if (port.instrumentUsb)
        state.CommPortType = kInstrumentUsbPort;
    // The supervision timer runs only on the instrument's USB port; its Tick is what reconnects a
    // device that comes back.
    toolkit::Timer supervision(env.loop, UsbSupervisor::kIntervalMs, state.CommPortType == kInstrumentUsbPort);
    supervision.OnTimer = [&form] { form.Supervisor.Tick(); };

    // The settings reply comes first (see the measure command).
    for (int waited = 0; (form.Statistics.accepted + form.Statistics.Rejected() == 0 ||
                          form.Continuous_Read_Timer.enabled()) &&
                         waited < kSettingsReplyWaitMs && !stopped();
         waited += kWaitStepMs)
        env.wait(kWaitStepMs);

    // Reached when a reply has been accepted or rejected and the read timer is idle, after at most
    // 1000 ms, or on a stop. The clocks are brought to the present before measuring starts.
    main.Advance(env.unixNow());
    if (harmonics)
        harmonics->Advance(env.unixNow());
    // Continuous measurement is started with a click on the same button the window offers.
    form.SpeedButton(button::ContinuousMeasure).click();

    // Without --hours the end is infinity, so only a stop or a failure ends the loop; --hours 0.5
    // ends 1800 s after the start.
    const double endUnix = options.hours > 0 ? startUnix + options.hours * 3600 : INFINITY;
    std::int64_t lastPlain = env.loop.monotonicMs();
    int shownIntervals = -1;
    // On a terminal the line is rewritten after '\r' only when the interval count changed, or for
    // the last call. Elsewhere a line is written at most every 10 s, and always for the last call.
    const auto progress = [&](bool last) {
        const double now = env.unixNow();
        if (env.terminal) {
            if (main.intervals == shownIntervals && !last)
                return;
            shownIntervals = main.intervals;
            err << '\r';
            if (options.hours > 0) {
                // Capped at 1 so the bar never overruns: half the time gone gives 15 of 30 '#' and
                // 50%.
                const double share = std::min(1.0, (now - startUnix) / (endUnix - startUnix));
                const int filled = static_cast<int>(share * 30);
                err << '[' << std::string(filled, '#') << std::string(30 - filled, ' ') << "] "
                    << static_cast<int>(share * 100) << "% ";
            }
            err << main.intervals << " intervals, " << main.empty << " empty, " << measurements
                << " measurements" << (last ? "\n" : "") << std::flush;
        } else if (last || env.loop.monotonicMs() - lastPlain >= kPlainProgressEveryMs) {
            lastPlain = env.loop.monotonicMs();
            err << kPrefix << main.intervals << " intervals written (" << main.empty << " empty), "
                << measurements << " measurements\n" << std::flush;
        }
    };

    while (!stopped() && env.unixNow() < endUnix && !main.failed && !(harmonics && harmonics->failed)) {
        env.wait(kWaitStepMs);
        // Time is clamped to the end, so no interval is advanced past it.
        const double now = std::min(env.unixNow(), endUnix);
        main.Advance(now);
        if (harmonics)
            harmonics->Advance(now);
        progress(false);
    }
    // Supervision is switched off first so it cannot reopen the port, then measuring stops and the
    // port closes before the intervals are finished.
    supervision.setEnabled(false);
    form.SpeedButton(button::StopMeasure).click();
    form.Comm1.SetPortOpen(false);
    // The interval in progress, as far as it came.
    main.Finish();
    if (harmonics)
        harmonics->Finish();
    progress(true);

    // The main log's failure is reported before the harmonics log's; a failure gives status 1 even
    // though earlier intervals were written.
    for (LogChannel* c : {&main, harmonics.get()})
        if (c && c->failed) {
            err << kPrefix << c->error << "\n";
            return 1;
        }
    // An interrupted run still ends with status 0 and the summary, as every closed interval is on
    // disk.
    if (stopped())
        err << kPrefix << "interrupted; the intervals up to now are kept\n";
    out << options.out << ": " << main.intervals << " intervals (" << main.empty << " without measurements), "
        << measurements << " measurements\n";
    if (harmonics)
        out << HarmonicsLogName(options.out) << ": " << harmonics->intervals << " intervals\n";
    if (options.stats)
        out << serial::StatisticsText(form.Statistics);
    out << std::flush;
    return 0;
}

std::string LogUsage()
{
    return "Usage: power-analyzer log --port PORT [--baud RATE] [--address A] --interval SECONDS\n"
           "                          --out FILE.csv [--hours H] [--harmonics] [--stats]\n"
           "Measures continuously without a window and logs minimum, average and maximum of\n"
           "each parameter per interval into a CSV file, a line as each interval ends.\n"
           "\n"
           "  --port PORT        a COM number (such as 7) or a device path\n"
           "  --baud RATE        line rate in baud (default 115200)\n"
           "  --address A        the instrument's slave address, 1 to 247 (default 1)\n"
           "  --interval SECONDS interval length, 1 to 3600; intervals follow the clock\n"
           "                     (a 60 s interval ends at :00)\n"
           "  --out FILE.csv     the log; an existing log of the same parameters is\n"
           "                     continued after its last complete line\n"
           "  --hours H          stop after H hours (decimals allowed; default: until Ctrl-C)\n"
           "  --harmonics        also log the fundamental and harmonics 2 to 50 of U and I of\n"
           "                     each phase into FILE.harmonics.csv\n"
           "  --stats            print the link statistics at the end\n"
           + publish::PublishUsage() +
           "\n"
           "Intervals without a measurement (instrument unplugged or off) are written with\n"
           "count 0 and empty values. On the instrument's USB port a device that comes back\n"
           "is measured again. Progress on stderr. Ctrl-C writes the interval in progress and\n"
           "stops. Exit status: 0 done, 1 the port or the file cannot be opened or written,\n"
           "2 wrong arguments.\n";
}

int RunLogCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // --help anywhere wins, even next to arguments that would not parse.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            out << LogUsage();
            return 0;
        }
    LogOptions options;
    std::string error;
    if (!ParseLogOptions(args, options, error)) {
        err << kPrefix << error << "\n"
            << "usage: power-analyzer log --port PORT --interval SECONDS --out FILE.csv [--hours H] "
               "[--harmonics] [--stats] (see --help)\n";
        return 2;
    }
    // Static, so the capture-less handler can reach it; a volatile sig_atomic_t is what a signal
    // handler may write.
    static volatile std::sig_atomic_t stop = 0;
    struct sigaction sa {};
    sa.sa_handler = [](int) { stop = 1; };
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    toolkit::RealTimeLoop loop;
    // The stop flag is the one the handler sets. The progress display uses terminal mode only when
    // stderr is a terminal.
    LogEnvironment env{{loop, [&loop](int ms) { loop.wait(ms); }, {}, {}, &stop},
                       [] {
                           using namespace std::chrono;
                           // Wall-clock seconds since the epoch as a double, so intervals follow
                           // the system clock rather than the loop's monotonic time.
                           return duration<double>(system_clock::now().time_since_epoch()).count();
                       },
                       isatty(STDERR_FILENO) == 1};
    return RunLog(options, env, out, err);
}

} // namespace analyzer
