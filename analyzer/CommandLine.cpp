/*
 * Turns the program's arguments into a CommandLine. If the first argument names a headless
 * command, every later argument goes to that command unparsed. Otherwise the arguments are scanned
 * for help, version, --port and --baud, and anything else goes to toolkit::TakeWindowArgument,
 * which picks out the window's one file. ParsePortArgument and ParseBaudArgument then check a
 * --port text and a --baud number against the serial component's COM numbers and rates. UsageText
 * is the text printed for --help.
 */
#include "analyzer/CommandLine.h"

#include <charconv>
#include <set>

#include "toolkit/CommandArguments.h"

namespace analyzer {

namespace {
// Only the first argument is checked against these names, so "power-analyzer --port 7 log" does
// not run the log command: "log" reaches the window's file rule instead.
const std::set<std::string> kCommands = {"export", "harmonics", "log", "measure", "record", "render", "report", "settings"};
}

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine cl;
    // A match returns at once with everything after the name untouched, so "log --help" gives
    // Action::Command with arguments {"--help"} and the command answers the help itself.
    if (!args.empty() && kCommands.count(args[0])) {
        cl.action = CommandLine::Action::Command;
        cl.command = args[0];
        cl.arguments.assign(args.begin() + 1, args.end());
        return cl;
    }
    // The first help, version or error met decides the result and ends the scan. An option's value
    // is consumed before it is looked at, so "--port --help" sets the port to "--help" rather than
    // asking for help.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            cl.action = CommandLine::Action::Help;
            return cl;
        }
        if (a == "--version") {
            cl.action = CommandLine::Action::Version;
            return cl;
        }
        if (a == "--port" || a == "--baud") {
            // A trailing --port or --baud with nothing after it is an error rather than being
            // ignored.
            if (i + 1 >= args.size()) {
                cl.action = CommandLine::Action::Error;
                cl.error = a + " needs a value";
                return cl;
            }
            const std::string& v = args[++i];
            if (a == "--port") {
                cl.port = v;
            } else {
                int baud = 0;
                // from_chars takes no spaces or leading '+'. The end test rejects "9600x", an
                // out-of-range number sets ec, and baud <= 0 rejects "0" and "-5". Whether the
                // component has such a rate is checked later by ParseBaudArgument.
                auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), baud);
                if (ec != std::errc() || end != v.data() + v.size() || baud <= 0) {
                    cl.action = CommandLine::Action::Error;
                    cl.error = "--baud needs a positive whole number, not \"" + v + "\"";
                    return cl;
                }
                cl.baud = baud;
            }
            continue;
        }
        // The file found so far is handed to the shared rule, so it can see an earlier one; a
        // failure there ends the parse with its reason.
        std::string file = cl.arguments.empty() ? std::string() : cl.arguments.front();
        std::string problem;
        if (!toolkit::TakeWindowArgument(args, i, file, problem)) {
            cl.action = CommandLine::Action::Error;
            cl.error = problem;
            return cl;
        }
        // arguments holds at most the one window file; an empty result keeps what was there.
        if (!file.empty())
            cl.arguments = {file};
    }
    // No arguments at all give RunWindow with no file, no port and no baud.
    return cl;
}

bool ParsePortArgument(const std::string& text, PortArgument& port, std::string& error)
{
    // rfind at position 0 is a prefix test: "COM7" gives "7", "7" stays "7". The test is
    // case-sensitive, so "com7" is treated as a device path.
    const std::string digits = text.rfind("COM", 0) == 0 ? text.substr(3) : text;
    port = {};
    // Anything that is not all digits after the prefix ("/dev/ttyUSB0", or "COM" alone) becomes a
    // device path with number 0. Such text never fails here.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        port.path = text;
        return true;
    }
    // Only up to three digits go through stoi, so it cannot overflow; a longer run such as "1000"
    // or "0007" becomes 0 and is then checked like any other number.
    const int number = digits.size() <= 3 ? std::stoi(digits) : 0;
    // A COM number the component has no port for is refused here, before any port is touched.
    if (!serial::ComPortFromNumber(number)) {
        error = "--port: COM numbers run from 1 to 255, not " + digits;
        return false;
    }
    port.number = number;
    return true;
}

bool ParseBaudArgument(int baud, serial::TBaudRate& rate, std::string& error)
{
    // Walks every enumerator from 0 up to br230400, so the enumeration must be contiguous in that
    // range. The first rate whose BaudRateValue equals baud is taken. The list in the error text
    // below must be kept in step with it.
    for (int r = 0; r <= static_cast<int>(serial::TBaudRate::br230400); ++r) {
        if (serial::BaudRateValue(static_cast<serial::TBaudRate>(r)) == baud) {
            rate = static_cast<serial::TBaudRate>(r);
            return true;
        }
    }
    error = "--baud: " + std::to_string(baud) +
            " is not one of 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, "
            "57600, 76800, 115200, 230400";
    return false;
}

std::string UsageText()
{
    // The commands listed here should match kCommands; each command also prints its own fuller
    // help.
    return "Usage:\n"
           "  power-analyzer [--port PORT] [--baud RATE] [FILE.kqm3 | FILE.kqr3]\n"
           "      Opens the analyzer window. PORT is a COM number (such as 7) or a device\n"
           "      path (such as /dev/ttyUSB0); RATE is the line rate in baud. A measurement\n"
           "      file or a record file given as the argument is shown at once; a file of\n"
           "      another kind is named in a message and not opened.\n"
           "  power-analyzer harmonics FILE.kqm3\n"
           "      Prints the harmonic spectra of a measurement file as CSV.\n"
           "  power-analyzer measure --port PORT [--baud RATE] [--address A] [--count N]\n"
           "                         [--seconds S] [--out PATH] [--stats]\n"
           "      Measures N times (default 1) or for S seconds without a window, writes\n"
           "      each measurement file (PATH may hold {n}; default measurement-{n}.kqm3)\n"
           "      and prints the voltages, currents, total active power and frequency of\n"
           "      each; --stats adds the link statistics at the end.\n"
           "  power-analyzer record --port PORT [--baud RATE] [--points 8|16|32]\n"
           "                        [--seconds 5|10|30|60|120] [--vrange I] [--irange I]\n"
           "                        --out FILE.kqr3\n"
           "      Records all six signals without a window and saves a record file; progress\n"
           "      on stderr, Ctrl-C stops and keeps what arrived.\n"
           "  power-analyzer render FILE.kqm3 --out FILE.png [--size WxH] [--phase] [--page N]\n"
           "      Draws the live view of a measurement file into a PNG picture, no window.\n"
           "  power-analyzer render FILE.kqr3 --out FILE.png [--size WxH] [--start N]\n"
           "                        [--zoom 64|128|256|512]\n"
           "      Draws the record view of a record file into a PNG picture, no window.\n"
           "  power-analyzer export FILE.kqm3|FILE.kqr3 --out FILE.csv\n"
           "      Writes the CSV export of a measurement or record file, as the CSV buttons do.\n"
           "  power-analyzer report FILE.kqm3|FILE.kqr3 --out FILE.pdf [--landscape]\n"
           "                        [--page-size A4|Letter] [--project TEXT] [--organization TEXT]\n"
           "                        [--operator TEXT] [--date TEXT]\n"
           "      Prints the analysis or record report into a PDF, as the print buttons do.\n"
           "  power-analyzer settings --port PORT [--baud RATE] [--address A]\n"
           "                          [--set Field=value ...]\n"
           "      Prints the instrument's measuring set-up, one Field=value a line; with\n"
           "      --set checks the values as the settings page does, writes them, waits\n"
           "      for the instrument's acknowledgement and prints what it now holds\n"
           "      (power-analyzer settings --help lists the fields).\n"
           "  power-analyzer log --port PORT [--baud RATE] --interval SECONDS --out FILE.csv\n"
           "                     [--hours H] [--harmonics] [--stats]\n"
           "      Logs minimum, average and maximum of each parameter per interval into a\n"
           "      CSV file while measuring continuously; Ctrl-C keeps every interval.\n"
           "  power-analyzer render FILE.csv --out FILE.png | report FILE.csv --out FILE.pdf\n"
           "      Draws the trend plot of such a log, or prints its trend report (see\n"
           "      render --help and report --help).\n"
           "  power-analyzer --help | --version\n"
           "\n"
           "Without a display (no $DISPLAY or $WAYLAND_DISPLAY) the window runs offscreen.\n";
}

} // namespace analyzer
