/*
 * Runs the record command without showing the window: it opens the port through the window's form,
 * lets the settings reply arrive, sets the Record page's four combo boxes and clicks the form's
 * start button. The dispatcher's header and packet callbacks are wrapped: the form's own handlers
 * run first, then the wrappers note the time of the last news and redraw the progress. A polling
 * loop in 10 ms steps reads what the wrappers and the dialogs set, and state.i_shift as the sample
 * count. It ends on a complete recording, a damaged-recording message, a signal or 10 s of
 * silence. Afterwards an incomplete run is stopped, the port closed and whatever arrived saved
 * through the form's record file.
 */
#include "analyzer/RecordCommand.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "analyzer/CommandPort.h"
#include "analyzer/MainForm.h"
#include "toolkit/NumberText.h"
#include "toolkit/RealTimeLoop.h"

namespace analyzer {

namespace {

// Put before every message this command writes to stderr.
constexpr const char *kPrefix = "power-analyzer record: ";
constexpr int kSilenceMs = 10000;
constexpr int kWaitStepMs = 10;
constexpr int kSettingsWaitMs = 2000;
// Indexes passed to form.SpeedButton to start and to stop recording.
constexpr int kStartButton = 10;
constexpr int kStopButton = 24;
// Compared word for word with the text of information messages, to recognise a damaged recording.
constexpr const char *kWrongRecording = "Recording wave is wrong!";

constexpr const char *kUsage =
    "usage: power-analyzer record --port PORT [--baud RATE] [--address A] [--points 8|16|32]\n"
    "                             [--seconds 5|10|30|60|120] [--vrange I] [--irange I]\n"
    "                             --out FILE.kqr3\n"
    "Records all six signals from the instrument without a window and saves a record file.\n"
    "  --port PORT      a COM number (7, COM7) or a device path\n"
    "  --baud RATE      line rate (default 115200)\n"
    "  --address A      the instrument's address (default 1)\n"
    "  --points N       samples per mains cycle: 8, 16 (default) or 32\n"
    "  --seconds S      length: 5, 10 (default), 30, 60 or 120 seconds\n"
    "  --vrange I       voltage range 0-6: 10, 20, 50, 100, 200, 500, 1000 V (default 6)\n"
    "  --irange I       current range 0-7, 7 the highest (default 7)\n"
    "  --out FILE.kqr3  the record file (\".kqr3\" is added when the name has no such ending)\n"
    "Progress goes to stderr. Ctrl-C sends the stop command and saves what has arrived.\n"
    "Exit status: 0 saved, 1 the recording failed (the reason on stderr), 2 usage error.\n";

// Position of value in the list, or -1 when it is absent; IndexOf(30, {5, 10, 30, 60, 120}) is 2,
// the index given to the length combo box.
int IndexOf(int value, std::initializer_list<int> choices) {
    int i = 0;
    for (int c : choices) {
        if (c == value)
            return i;
        ++i;
    }
    return -1;
}

// Tries each enumerator from 0 up to br230400 and returns the first whose BaudRateValue equals
// baud; parsing uses it only to refuse rates the serial port lacks.
std::optional<serial::TBaudRate> RateOf(int baud) {
    for (int r = 0; r <= static_cast<int>(serial::TBaudRate::br230400); ++r) {
        const auto rate = static_cast<serial::TBaudRate>(r);
        if (serial::BaudRateValue(rate) == baud)
            return rate;
    }
    return std::nullopt;
}

// Message boxes of the transfer: the wrong-recording message is remembered, anything
// else is written out; questions are answered No and file dialogs cancelled.
class RecordDialogs : public toolkit::Dialogs {
public:
    explicit RecordDialogs(std::ostream &err) : err_(err) {}
    // The form reports a damaged recording through this message, so it only raises `wrong` instead
    // of printing.
    void information(const std::string &text) override {
        if (text == kWrongRecording)
            wrong = true;
        else
            err_ << kPrefix << text << "\n";
    }
    void error(const std::string &text) override { err_ << kPrefix << text << "\n"; }
    // Every question is answered No and every file dialog is cancelled, so nothing during the
    // transfer waits for a user.
    bool question(const std::string &, const std::string &) override { return false; }
    std::optional<std::string> openFile(const std::string &, const std::string &,
                                        const std::string &) override {
        return {};
    }
    std::optional<std::string> saveFile(const std::string &, const std::string &,
                                        const std::string &) override {
        return {};
    }
    bool printerSetup() override { return false; }
    // Set only by information() and never cleared; RunRecord's loop checks it on each step.
    bool wrong = false;

private:
    std::ostream &err_;
};

// Progress on stderr: a bar redrawn in place on a terminal, a line per packet otherwise.
class Progress {
public:
    Progress(std::ostream &err, bool terminal) : err_(err), terminal_(terminal) {}
    // The bar shows at most `asked`; with 400 of 1200 samples it has lround(400 × 30 / 1200) = 10
    // '#' marks, and with asked 0 it is full. The leading '\r' redraws the same line, and a
    // negative time left shows as 0.
    void Show(std::uint32_t received, std::uint32_t asked, double secondsLeft) {
        const std::uint32_t shown = std::min(received, asked);
        if (!terminal_) {
            err_ << "received " << received << " of " << asked << " samples\n" << std::flush;
            return;
        }
        constexpr int kWidth = 30;
        const int filled =
            asked == 0 ? kWidth : static_cast<int>(std::lround(double(shown) * kWidth / asked));
        char line[160];
        std::snprintf(line, sizeof line, "\r[%-*s] %u/%u samples, %.0f s left ", kWidth,
                      std::string(static_cast<std::size_t>(filled), '#').c_str(), received, asked,
                      std::max(0.0, secondsLeft));
        err_ << line << std::flush;
        open_ = true;
    }
    // Ends the bar's line before any other message.
    void Close() {
        if (open_)
            err_ << "\n";
        open_ = false;
    }

private:
    std::ostream &err_;
    bool terminal_;
    bool open_ = false;
};

} // namespace

// Every accepted argument takes a value, since there are no flag options; `--help` is handled by
// the caller only when it stands alone, so among other arguments it is refused here as unknown.
bool ParseRecordOptions(const std::vector<std::string> &args, RecordOptions &o,
                        std::string &error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        static const char *const kValued[] = {"--port",    "--baud",   "--address", "--points",
                                              "--seconds", "--vrange", "--irange",  "--out"};
        if (std::find(std::begin(kValued), std::end(kValued), a) == std::end(kValued)) {
            error = "unknown argument \"" + a + "\"";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        const std::string &v = args[++i];
        if (a == "--port") {
            o.port = v;
            continue;
        }
        if (a == "--out") {
            o.out = v;
            continue;
        }
        int n = 0;
        const bool number = toolkit::ParseNumber(v, n);
        // A number must also be a rate the serial port offers; o.baud keeps the number itself.
        if (a == "--baud" && (!number || !RateOf(n))) {
            error = "--baud: " + v + " is not a line rate of the serial port";
            return false;
        }
        if (a == "--address" && (!number || n < 1 || n > 247)) {
            error = "--address: " + v + " is not an instrument address (1 to 247)";
            return false;
        }
        // Points and seconds accept only the listed choices, so the later IndexOf calls in
        // RunRecord find an index for them.
        if (a == "--points" && (!number || IndexOf(n, {8, 16, 32}) < 0)) {
            error = "--points: " + v + " is not 8, 16 or 32";
            return false;
        }
        if (a == "--seconds" && (!number || IndexOf(n, {5, 10, 30, 60, 120}) < 0)) {
            error = "--seconds: " + v + " is not 5, 10, 30, 60 or 120";
            return false;
        }
        if (a == "--vrange" && (!number || n < 0 || n > 6)) {
            error = "--vrange: " + v + " is not a voltage range index (0 to 6)";
            return false;
        }
        if (a == "--irange" && (!number || n < 0 || n > 7)) {
            error = "--irange: " + v + " is not a current range index (0 to 7)";
            return false;
        }
        (a == "--baud"      ? o.baud
         : a == "--address" ? o.address
         : a == "--points"  ? o.points
         : a == "--seconds" ? o.seconds
         : a == "--vrange"  ? o.vrange
                            : o.irange) = n;
    }
    // Only the port and the output name are required; every other option keeps its default when it
    // is absent.
    if (o.port.empty()) {
        error = "--port is needed (a COM number or a device path)";
        return false;
    }
    if (o.out.empty()) {
        error = "--out FILE.kqr3 is needed";
        return false;
    }
    return true;
}

// Returns 1 when the port cannot be opened, the save fails, the recording is damaged or the line
// falls silent; partial samples are still saved before the failure is reported.
int RunRecord(const RecordOptions &options, RecordEnvironment &env, std::ostream &out,
              std::ostream &err) {
    AnalyzerState state;
    RecordDialogs dialogs(err);
    TForm1 form(state, env.loop, dialogs, nullptr, env.devices);
    form.Initialize_Variable();

    CommandPort port;
    if (!OpenCommandPort(form, options.port, options.baud, options.address, env.paths, err, kPrefix, port))
        return 1;
    const std::string &path = port.path;

    // Opening the port asked for the instrument's settings; their reply is let in before
    // the recording command, or the two replies would run together on the line.
    bool settingsRead = false;
    // The handler only raises the flag; the wait ends on that reply, after 2 s or on a signal, and
    // carries on with no error when no reply came.
    form.Dispatcher.Decode_Set_Data = [&settingsRead] { settingsRead = true; };
    for (std::int64_t until = env.loop.monotonicMs() + kSettingsWaitMs;
         !settingsRead && env.loop.monotonicMs() < until && !(env.interrupted && *env.interrupted);)
        env.wait(kWaitStepMs);

    // The Record page's choices, as a user would set them.
    form.sComboBox1.setItems({"8   Point", "16 Point", "32 Point"});
    // Options that passed ParseRecordOptions always map to an index of 0 or more here.
    form.sComboBox1.setItemIndex(IndexOf(options.points, {8, 16, 32}));
    form.sComboBox2.setItemIndex(IndexOf(options.seconds, {5, 10, 30, 60, 120}));
    form.sComboBox3.setItemIndex(options.vrange);
    form.sComboBox4.setItemIndex(options.irange);

    Progress progress(err, env.terminal);
    // Start of the silence clock; the header and each packet reset it.
    std::int64_t lastNews = env.loop.monotonicMs();
    std::int64_t firstPacketAt = -1;
    std::uint32_t firstPacketSamples = 0;
    bool headerSeen = false;
    // The form's handlers are kept and called first, so state.i_shift and the header fields are
    // updated before the wrappers read them.
    auto header = form.Dispatcher.RecordingHeaderReceived;
    form.Dispatcher.RecordingHeaderReceived = [&](std::span<const std::uint8_t> reply) {
        header(reply);
        headerSeen = true;
        lastNews = env.loop.monotonicMs();
    };
    auto packet = form.Dispatcher.RecordingPacketReceived;
    form.Dispatcher.RecordingPacketReceived = [&](std::span<const std::uint8_t> reply) {
        packet(reply);
        const std::int64_t now = env.loop.monotonicMs();
        lastNews = now;
        if (firstPacketAt < 0) {
            firstPacketAt = now;
            // The first packet fixes the baseline from which the pace is measured.
            firstPacketSamples = state.i_shift;
        }
        // Time left at the pace the packets have come so far (the instrument's own pace
        // before the second packet).
        const double remaining =
            state.Record_Length > state.i_shift ? state.Record_Length - state.i_shift : 0;
        // Until a second packet arrives, Sampling_Rate is used as the time per sample. After that
        // the measured pace takes over: if the first packet brought 400 samples and 2000 ms later
        // i_shift is 800 of 1200, then perSample is 2.0 / 400 = 0.005 and the time left is 400 ×
        // 0.005 = 2 s.
        double perSample = state.RecordData.Sampling_Rate;
        if (state.i_shift > firstPacketSamples)
            perSample = (now - firstPacketAt) / 1000.0 / (state.i_shift - firstPacketSamples);
        progress.Show(state.i_shift, state.Record_Length, remaining * perSample);
    };

    form.SpeedButton(kStartButton).click();
    // Read after the start click; it is the sample count the loop waits for and the one reported
    // on interruption.
    const std::uint32_t asked = state.Record_Length;
    std::string failure;
    bool interrupted = false;
    while (true) {
        // Complete only once the header came, the form has cleared Record_RUN and all asked
        // samples arrived.
        if (headerSeen && state.Record_RUN == 0 && state.i_shift >= asked)
            break;
        if (dialogs.wrong) {
            failure = "the recording arrived damaged (Recording wave is wrong!)";
            break;
        }
        if (env.interrupted && *env.interrupted) {
            interrupted = true;
            break;
        }
        // The message says which reply was missing, the answer to the command or a later packet,
        // depending on whether the header arrived.
        if (env.loop.monotonicMs() - lastNews >= kSilenceMs) {
            failure = std::string("no ") +
                      (headerSeen ? "recording packet" : "answer to the recording command") +
                      " from " + path + " for " + std::to_string(kSilenceMs / 1000) + " s";
            break;
        }
        env.wait(kWaitStepMs);
    }
    // Ends the bar's line before any result or error message.
    progress.Close();

    const bool complete = failure.empty() && !interrupted;
    // The stop command is sent only when the run did not complete; the 100 ms wait precedes
    // closing the port.
    if (!complete) {
        // The instrument is told to stop streaming; give the frame time to leave.
        form.SpeedButton(kStopButton).click();
        env.wait(100);
    }
    form.Comm1.SetPortOpen(false);

    // Without a header, i_shift is not counted as received data.
    const std::uint32_t received = headerSeen ? state.i_shift : 0;
    // Adds ".kqr3" when the name lacks that ending, and the same name is used for both the save
    // and the messages.
    const std::string name = files::RecordExtension().Apply(options.out);
    // A partial run is saved only when samples arrived; a complete run is always saved.
    if (received > 0 || complete) {
        // Only the samples that arrived belong to the recording.
        state.RecordData.Total_Record_quantity = received;
        state.RecordDataTemp.data = env.loop.now();
        try {
            form.RecordFile.Save(name);
        } catch (const files::FileError &e) {
            err << kPrefix << e.what() << "\n";
            return 1;
        }
        out << name << ": " << received << " samples per signal at " << options.points
            << " points per cycle" << (complete ? "" : " (partial)") << "\n";
    }
    // A failure returns 1 even when the partial recording was saved.
    if (!failure.empty()) {
        err << kPrefix << failure;
        if (received > 0)
            err << "; the " << received << " samples received before are saved in " << name;
        err << "\n";
        return 1;
    }
    // A signal still returns 0, because the samples taken so far were saved.
    if (interrupted)
        err << kPrefix << "stopped: " << received << " of " << asked << " samples saved in " << name
            << "\n";
    return 0;
}

namespace {
volatile std::sig_atomic_t g_interrupted = 0;
// The handler only sets the flag, which RunRecord's loop checks on every 10 ms step.
void OnInterrupt(int) {
    g_interrupted = 1;
}
} // namespace

int RunRecordCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    // Help is given only when it is the sole argument.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage;
        return 0;
    }
    RecordOptions options;
    std::string error;
    if (!ParseRecordOptions(args, options, error)) {
        err << kPrefix << error << "\n" << kUsage;
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    toolkit::RealTimeLoop loop;
    RecordEnvironment env{loop, [&loop](int ms) { loop.wait(ms); }, {},
                          {},   isatty(STDERR_FILENO) == 1,         &g_interrupted};
    return RunRecord(options, env, out, err);
}

} // namespace analyzer
