/*
 * Runs the command-line settings command: it reads, optionally changes, and prints an instrument's
 * settings over a real port. RunSettingsCommand handles help and parsing, loads the dialog texts
 * of the configured language and builds the real clock. RunSettings drives a windowless TForm1 and
 * instrument options frame: it checks the requested values, opens the port, waits for the settings
 * reply, writes, reads back and prints. Replies reach the frame through the dispatcher, whose
 * decode and acknowledgement handlers are wrapped with counters that WaitFor polls. Exit codes are
 * 0 when done, 1 for the port or a timeout, and 2 for bad arguments or a refused value.
 */
#include "analyzer/SettingsCommand.h"

#include <filesystem>

#include "analyzer/CommandLine.h"
#include "analyzer/CommandPort.h"
#include "analyzer/InstrumentWiring.h"
#include "analyzer/MainForm.h"
#include "toolkit/NumberText.h"
#include "toolkit/RealTimeLoop.h"
#include "analyzer/instrument/SettingsFields.h"
#include "analyzer/instrument/Unit_Instrument_Options.h"
#include "settings/IniFile.h"
#include "settings/LanguageChoice.h"
#include "settings/Locations.h"

namespace analyzer {

namespace {

constexpr int kAnswerTimeoutMs = 2000;
constexpr int kWaitStepMs = 10;
const std::string kPrefix = "power-analyzer settings: ";

// Waits until `done` or the timeout; true when done.
bool WaitFor(MeasureEnvironment &env, const std::function<bool()> &done) {
    // Checks done before the clock, so a condition already met returns true at once. Otherwise it
    // polls every 10 ms through env.wait for about 2000 ms.
    const std::int64_t deadline = env.loop.monotonicMs() + kAnswerTimeoutMs;
    while (!done()) {
        if (env.loop.monotonicMs() >= deadline)
            return false;
        env.wait(kWaitStepMs);
    }
    return true;
}

// The frame's range messages name the fields as the command does.
void NameFields(instrument::TFrame_Instrument_Options &f) {
    f.sLabel25.setCaption("External_CT_Delay");
    f.sLabel26.setCaption("CT");
    f.sLabel30.setCaption("PT");
    f.sLabel17.setCaption("AutoSentTime");
    f.sLabel5.setCaption("Crossover_Filter");
    f.sLabel4.setCaption("StopTime");
}

bool ApplySets(instrument::TFrame_Instrument_Options &frame, const SettingsOptions &options,
               std::ostream &err) {
    // Stops at the first refused pair: earlier fields keep their new values and later ones are not
    // touched.
    for (const auto &[field, value] : options.sets) {
        std::string message;
        if (!instrument::SetField(frame, field, value, message)) {
            err << kPrefix << message << "\n";
            return false;
        }
    }
    return true;
}

} // namespace

std::string SettingsUsage() {
    std::string text = "usage: power-analyzer settings --port PORT [--baud RATE] [--address A] "
                       "[--set Field=value ...]\n"
                       "Fields:\n";
    for (const auto &f : instrument::SettingsFields())
        text += "  " + std::string(f.name) + std::string(22 - std::string(f.name).size(), ' ') +
                f.help + "\n";
    return text;
}

bool ParseSettingsOptions(const std::vector<std::string> &args, SettingsOptions &options,
                          std::string &error) {
    bool havePort = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--set") {
            bool any = false;
            // --set takes every following argument up to the next one that starts with "--". For
            // example, "--set CT=5 PT=10 --port COM3" gives two pairs and then the port.
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                const std::string &pair = args[++i];
                const auto eq = pair.find('=');
                // The value may be empty ("CT=" gives CT and an empty value), but the name may not
                // ("=5" is refused).
                if (eq == std::string::npos || eq == 0) {
                    error = "--set: \"" + pair + "\" is not Field=value";
                    return false;
                }
                options.sets.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
                any = true;
            }
            if (!any) {
                error = "--set needs at least one Field=value";
                return false;
            }
            continue;
        }
        // A repeated --port, --baud or --address overwrites the earlier value; only --set
        // accumulates.
        if (a != "--port" && a != "--baud" && a != "--address") {
            error = "unknown argument \"" + a + "\"";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        const std::string &v = args[++i];
        int n = 0;
        if (a == "--port") {
            options.port = v;
            // An empty --port value does not count as given, so parsing still fails at the end.
            havePort = !v.empty();
        } else if (a == "--baud") {
            serial::TBaudRate rate{};
            if (!toolkit::ParseNumber(v, n)) {
                error = "--baud: " + v + " is not a number";
                return false;
            }
            // The number must also pass as a baud rate; only n is kept, not the parsed rate.
            if (!ParseBaudArgument(n, rate, error))
                return false;
            options.baud = n;
        } else {
            if (!toolkit::ParseNumber(v, n) || n < 1 || n > 247) {
                error = "--address: " + v + " is not an instrument address (1 to 247)";
                return false;
            }
            options.address = n;
        }
    }
    if (!havePort) {
        error = "--port is needed (a COM number or a device path)";
        return false;
    }
    return true;
}

int RunSettings(const SettingsOptions &options, const std::array<std::string, 51> &dString,
                MeasureEnvironment &env, std::ostream &out, std::ostream &err) {
    // A fresh state for each run, holding only the dialog texts. The frame reads and writes
    // state.Instrument_SetData, and that is what gets printed.
    AnalyzerState state;
    state.dString = dString;
    StreamDialogs dialogs(err, kPrefix);
    TForm1 form(state, env.loop, dialogs, nullptr, env.devices);
    instrument::TFrame_Instrument_Options frame({state.Instrument_SetData, state.dString, form.Link,
                                                 form.Comm1, env.loop, dialogs, form.sStatusBar1,
                                                 form.sComboBox3, form.sComboBox4});
    NameFields(frame);
    // The two handlers are replaced after the wiring. Each still calls the frame's method and then
    // counts, so WaitFor can see when a reply has been decoded or acknowledged.
    WireInstrumentReplies(form.Dispatcher, frame, nullptr);
    int decoded = 0, acknowledged = 0;
    form.Dispatcher.Decode_Set_Data = [&] {
        frame.Decode_Set_Data();
        ++decoded;
    };
    form.Dispatcher.SettingsWriteAcknowledged = [&](const std::string &text) {
        frame.SettingsWriteAcknowledged(text);
        ++acknowledged;
    };

    // The values are checked before anything goes out: a refused one sends nothing.
    if (!options.sets.empty() && (!ApplySets(frame, options, err) || !frame.Get_Set_Data()))
        return 2;

    CommandPort port;
    // On failure OpenCommandPort has already written its own message to err.
    if (!OpenCommandPort(form, options.port, options.baud, options.address, env.paths, err, kPrefix, port))
        return 1;
    const std::string &path = port.path;
    const auto fail = [&](const std::string &what) {
        // kAnswerTimeoutMs / 1000 prints 2 for the 2000 ms timeout.
        err << kPrefix << what << " from " << path << " within " << kAnswerTimeoutMs / 1000
            << " s\n";
        form.Comm1.SetPortOpen(false);
        return 1;
    };
    // The first decoded settings reply fills the frame with what the instrument holds.
    if (!WaitFor(env, [&] { return decoded > 0; }))
        return fail("no settings reply");

    if (!options.sets.empty()) {
        // Over what the instrument holds now, so the fields not named keep their values.
        ApplySets(frame, options, err);
        // sButton2 writes the frame's values, and its status caption is compared with dString[3],
        // the settings-sent text. Any other caption ends the run with 2 before any wait.
        frame.sButton2.click();
        if (frame.sLabel42.caption() != state.dString[3])
            return 2;
        if (!WaitFor(env, [&] { return acknowledged > 0; }))
            return fail("no acknowledgement of the settings");
        // The decode count is taken before sButton1 asks for the settings again, so only a reply
        // after the write satisfies the wait.
        const int seen = decoded;
        frame.sButton1.click();
        if (!WaitFor(env, [&] { return decoded > seen; }))
            return fail("no settings reply after the write");
    }
    // Prints what the last decoded reply left in Instrument_SetData.
    for (const std::string &line : instrument::SettingsLines(state.Instrument_SetData))
        out << line << "\n";
    out.flush();
    form.Comm1.SetPortOpen(false);
    return 0;
}

int RunSettingsCommand(const std::vector<std::string> &args, const settings::Locations &files,
                       std::ostream &out, std::ostream &err) {
    // --help or -h anywhere in the arguments wins over any parse error and prints to out.
    for (const auto &a : args)
        if (a == "--help" || a == "-h") {
            out << SettingsUsage();
            return 0;
        }
    SettingsOptions options;
    std::string error;
    if (!ParseSettingsOptions(args, options, error)) {
        err << kPrefix << error << "\n" << SettingsUsage();
        return 2;
    }
    // The messages in the configured language, as the window shows them.
    const settings::IniFile ini(files.settingsFile, files.settingsDefaults);
    int language = settings::English;
    // A Language value that does not convert leaves language at English.
    try {
        language = ini.ReadInteger("Language", "Language", 2);
    } catch (const settings::EConvertError &) {
    }
    // The language file is chosen from both the configured language and the system language.
    const int index = settings::LanguageFileIndex(language, settings::SystemLanguageId());
    const settings::IniFile texts(
        (std::filesystem::path(files.languageDir) / settings::LanguageFileName(index)).string());
    std::array<std::string, 51> dString{};
    // Only D0 to D32 are read, each with two spaces appended; entries 33 to 50 stay empty. Keys
    // missing from the file take the default given here.
    for (int i = 0; i <= 32; ++i)
        dString[static_cast<std::size_t>(i)] =
            texts.ReadString("Dialog", "D" + std::to_string(i), "2") + "  ";

    toolkit::RealTimeLoop loop;
    // Both the waiting and the clock go through the same RealTimeLoop.
    MeasureEnvironment env{loop, [&loop](int ms) { loop.wait(ms); }, {}, {}};
    return RunSettings(options, dString, env, out, err);
}

} // namespace analyzer
