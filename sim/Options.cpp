/*
 * Turns the simulator's command-line arguments into a SimOptions record and supplies the usage
 * text. Small validators accept a value only when the whole string is a well-formed number in
 * range. ParseOptions maps each valued option to a setter that writes straight into the caller's
 * SimOptions and each flag to an action, then walks the arguments in order and stops at the first
 * bad one with a message, leaving earlier settings applied. Once the walk is done it fills in the
 * default slave list and checks rules that tie options together, so those checks see the final
 * state whatever order the options came in.
 */
#include "sim/Options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace sim {

namespace {

// Parses the whole string as a floating-point number. An empty string, trailing characters, a
// range error, and the "inf" and "nan" that strtod also accepts all give false. `out` is written
// even when false is returned.
bool ToDouble(const std::string& s, double& out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno only on failure, so a stale value left by earlier code would otherwise
    // reject a good number.
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    // `end` must reach the terminator, so "2.5x" fails: strtod stops at 'x'.
    return errno == 0 && *end == '\0' && std::isfinite(out);
}

// Accepts decimal digits only, in base 10, so "010" is ten. The value must not exceed `max`; with
// max 247, "248" fails.
bool ToUnsigned(const std::string& s, unsigned long max, unsigned long& out)
{
    // strtoul would also take leading blanks and a sign.
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoul(s.c_str(), &end, 10);
    // errno catches numbers beyond unsigned long. The `end` test rejects text after the digits,
    // such as "5-7".
    return errno == 0 && *end == '\0' && out <= max;
}

// Seconds written as plain decimals ("90", "2.5"): no sign, blanks, exponent or hex.
bool ToSeconds(const std::string& s, double& out)
{
    // The string may hold only digits and at most one dot. "2.5" passes (2 digits + 1 dot = size
    // 3), "5." and ".5" pass, while "-1", "1e3" and "." fail before strtod sees them.
    const auto digits = static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    }));
    const auto dots = static_cast<std::size_t>(std::count(s.begin(), s.end(), '.'));
    return digits > 0 && dots <= 1 && digits + dots == s.size() && ToDouble(s, out);
}

// "S:FROM:FOR": slave S (1..247) quiet from FROM (>= 0) seconds on for FOR (> 0) seconds.
bool ToMuteWindow(const std::string& s, MuteWindow& out)
{
    // Exactly two colons are required: "3:90:2.5" gives a=1 and b=4. A missing first colon leaves
    // b at npos, and a third colon also fails.
    const std::size_t a = s.find(':');
    const std::size_t b = a == std::string::npos ? a : s.find(':', a + 1);
    if (b == std::string::npos || s.find(':', b + 1) != std::string::npos)
        return false;
    unsigned long slave = 0;
    // The slave part must be 1..247; 0 is refused.
    if (!ToUnsigned(s.substr(0, a), 247, slave) || slave == 0)
        return false;
    out.slave = static_cast<std::uint8_t>(slave);
    // FROM may be 0 but FOR must be positive. Both pass the finite check one by one, so testing
    // their sum catches two huge values whose total overflows to infinity.
    return ToSeconds(s.substr(a + 1, b - a - 1), out.from) && ToSeconds(s.substr(b + 1), out.length) &&
           out.length > 0 && std::isfinite(out.from + out.length);
}

} // namespace

// Splits at commas. Each item is one address or an inclusive range A-B, so "1,3,5-7" gives
// 1,3,5,6,7 in that order, with duplicates kept. `out` is cleared first and may keep a partial
// list when false is returned.
bool ParseAddressList(const std::string& text, std::vector<std::uint8_t>& out)
{
    out.clear();
    std::size_t pos = 0;
    // Using <= means a trailing comma yields one more, empty item. For "1," the second pass takes
    // substr(2) == "", which ToUnsigned refuses, so the whole list fails.
    while (pos <= text.size()) {
        const std::size_t comma = text.find(',', pos);
        const std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        // Only the first dash splits an item. "5-", "-5" and "1-2-3" all fail, because each side
        // must be a complete number.
        const std::size_t dash = item.find('-');
        unsigned long a = 0, b = 0;
        if (dash == std::string::npos) {
            if (!ToUnsigned(item, 247, a))
                return false;
            b = a;
        } else if (!ToUnsigned(item.substr(0, dash), 247, a) || !ToUnsigned(item.substr(dash + 1), 247, b)) {
            return false;
        }
        // Address 0 and reversed ranges such as "5-3" are refused.
        if (a == 0 || b < a)
            return false;
        for (unsigned long x = a; x <= b; ++x)
            out.push_back(static_cast<std::uint8_t>(x));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    // False only for an empty result; every accepted item adds at least one address.
    return !out.empty();
}

// On failure, `error` names the offending option and value, and `o` keeps whatever the arguments
// before it had set.
bool ParseOptions(const std::vector<std::string>& args, SimOptions& o, std::string& error)
{
    using Setter = std::function<bool(const std::string&)>;
    // Each factory returns a setter bound to one field. The field is assigned before the sign
    // test, so a rejected "-1" is still stored, and parsing then fails.
    auto positive = [](double& target) {
        return [&target](const std::string& v) { return ToDouble(v, target) && target > 0; };
    };
    auto nonNegative = [](double& target) {
        return [&target](const std::string& v) { return ToDouble(v, target) && target >= 0; };
    };
    // Writes the target only after the value has passed the `max` bound.
    auto count = [](unsigned& target, unsigned long max) {
        return [&target, max](const std::string& v) {
            unsigned long x = 0;
            if (!ToUnsigned(v, max, x))
                return false;
            target = static_cast<unsigned>(x);
            return true;
        };
    };
    // Parsed into a local unsigned because `count` writes an unsigned. It is narrowed into the
    // instrument at the end, once the 1..247 bound has been checked.
    unsigned address = o.instrument.address;
    // A setter returns false to reject its value. Extra bounds beyond `count` apply here:
    // --register 1..255, --baud 50..4000000, --address 1..247.
    const std::map<std::string, Setter> valued = {
        {"--link", [&](const std::string& v) { o.link = v; return !v.empty(); }},
        {"--log", [&](const std::string& v) { o.logPath = v; return !v.empty(); }},
        {"--sent-log", [&](const std::string& v) { o.sentLogPath = v; return !v.empty(); }},
        {"--register", [&](const std::string& v) { return count(o.registerAs, 255)(v) && o.registerAs > 0; }},
        {"--baud", [&](const std::string& v) { return count(o.instrument.baud, 4000000)(v) && o.instrument.baud >= 50; }},
        {"--address", [&](const std::string& v) { return count(address, 247)(v) && address > 0; }},
        {"--frequency", positive(o.instrument.source.frequency)},
        {"--voltage", nonNegative(o.instrument.source.voltage)},
        {"--current", nonNegative(o.instrument.source.current)},
        {"--phase-shift", [&](const std::string& v) {
             // Accepts any shift from -180 to 180 degrees, inclusive.
             return ToDouble(v, o.instrument.source.phaseShiftDeg) && std::fabs(o.instrument.source.phaseShiftDeg) <= 180;
         }},
        {"--seed", count(o.instrument.seed, 0xFFFFFFFFul)},
        {"--unlock-value", [&](const std::string& v) {
             unsigned long x = 0;
             // The unlock value must be 1..255; 0 is refused.
             if (!ToUnsigned(v, 255, x) || x == 0)
                 return false;
             o.instrument.unlockValue = static_cast<std::uint8_t>(x);
             return true;
         }},
        {"--slaves", [&](const std::string& v) { return ParseAddressList(v, o.slaves); }},
        {"--drop-every", count(o.faults.dropEvery, 1000000)},
        {"--corrupt-every", count(o.faults.corruptEvery, 1000000)},
        {"--truncate-every", count(o.faults.truncateEvery, 1000000)},
        {"--pad-every", count(o.faults.padEvery, 1000000)},
        {"--fragment-every", count(o.faults.fragmentEvery, 1000000)},
        {"--wrong-slave-every", count(o.faults.wrongSlaveEvery, 1000000)},
        {"--exception-slave", [&](const std::string& v) {
             std::vector<std::uint8_t> list;
             if (!ParseAddressList(v, list))
                 return false;
             // Unlike --slaves, whose list ParseAddressList replaces on each use, repeated
             // --exception-slave options add up. An address already present is not added twice.
             auto& slaves = o.faults.exceptionSlaves;
             for (std::uint8_t a : list)
                 if (std::find(slaves.begin(), slaves.end(), a) == slaves.end())
                     slaves.push_back(a);
             return true;
         }},
        {"--mute-slave", [&](const std::string& v) {
             MuteWindow w;
             if (!ToMuteWindow(v, w))
                 return false;
             // Every window is kept, including several windows for the same slave.
             o.faults.mutes.push_back(w);
             return true;
         }},
        {"--delay", count(o.delayMs, 600000)},
        {"--tcp", [&](const std::string& v) {
             unsigned port = 0;
             // Port 0 is accepted. The field's default of -1 means no TCP, so any accepted value
             // turns TCP on.
             if (!count(port, 65535)(v))
                 return false;
             o.tcpPort = static_cast<int>(port);
             return true;
         }},
        {"--tcp-close-after", count(o.tcpCloseAfter, 1000000000)},
        {"--reply-gap", count(o.replyGapMs, 600000)},
        {"--packet-gap", count(o.packetGapMs, 600000)},
        {"--unplug-after", positive(o.unplugAfter)},
        {"--unplug-for", positive(o.unplugFor)},
        {"--day-time-scale", [&](const std::string& v) {
             // Set before the value is checked, so --day-time-scale also switches the day shape
             // on. The scale must be in (0, 86400].
             o.instrument.source.dayShape = true;
             // At most 86400, one day per second.
             return ToDouble(v, o.instrument.source.dayTimeScale) && o.instrument.source.dayTimeScale > 0 &&
                    o.instrument.source.dayTimeScale <= 86400;
         }},
    };
    // Flags take no value. "--help=1" skips this table because of the inline value, then fails as
    // an unknown option.
    const std::map<std::string, std::function<void()>> flags = {
        {"--help", [&] { o.help = true; }},
        {"-h", [&] { o.help = true; }},
        {"--version", [&] { o.version = true; }},
        {"--bus", [&] { o.bus = true; }},
        {"--bus-fixed", [&] { o.bus = o.busFixed = true; }},
        {"--steady", [&] { o.instrument.noise = false; o.instrument.source.drift = false; }},
        {"--fast-recording", [&] { o.instrument.realTimeRecording = false; }},
        {"--day-shape", [&] { o.instrument.source.dayShape = true; }},
    };
    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string name = args[k], value;
        bool inlineValue = false;
        // Only arguments starting with "--" split at their first '=': "--baud=9600" gives "--baud"
        // and "9600", and "--link=a=b" keeps "a=b". "--link=" yields an empty value, which that
        // setter refuses.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        // Flags are looked up first; a name that is neither a flag nor a valued option is reported
        // as unknown.
        if (const auto f = flags.find(name); f != flags.end() && !inlineValue) {
            f->second();
            continue;
        }
        const auto s = valued.find(name);
        if (s == valued.end()) {
            // Quotes the argument as given, including any "=value" part.
            error = "unknown option " + args[k] + " (see --help)";
            return false;
        }
        // The next argument is taken as the value even when it looks like an option: "--link
        // --bus" sets the link path to "--bus".
        if (!inlineValue) {
            if (k + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            // Advancing k here makes the loop skip the consumed value.
            value = args[++k];
        }
        if (!s->second(value)) {
            error = "invalid value for " + name + ": " + value;
            return false;
        }
    }
    // Safe to narrow: the setter only accepts 1..247.
    o.instrument.address = static_cast<std::uint8_t>(address);
    // An accepted --slaves list is never empty, so the default 1..12 applies only when --slaves
    // was not given.
    if (o.slaves.empty())
        for (std::uint8_t a = 1; a <= 12; ++a)
            o.slaves.push_back(a);
    // Exceptions and muting belong to bus slaves; one that is not on the bus would
    // never answer anyway, so naming it is a mistake worth reporting.
    std::vector<std::pair<const char*, std::uint8_t>> named;
    // These checks run after the defaults are filled in, so an exception or mute slave in 1..12
    // passes without --slaves.
    for (std::uint8_t a : o.faults.exceptionSlaves)
        named.push_back({"--exception-slave", a});
    for (const MuteWindow& w : o.faults.mutes)
        named.push_back({"--mute-slave", w.slave});
    // --bus-fixed also sets `bus`, so it satisfies this check too. The check comes after the walk,
    // so "--tcp 502 --bus" is accepted as well.
    if (o.tcpPort >= 0 && !o.bus) {
        error = "--tcp needs --bus";
        return false;
    }
    // A count of 0 means never, so it needs no TCP port.
    if (o.tcpCloseAfter != 0 && o.tcpPort < 0) {
        error = "--tcp-close-after needs --tcp";
        return false;
    }
    // The --bus test sits inside the loop, so it only reports when some slave was actually named.
    // The first failing slave is reported.
    for (const auto& [option, slave] : named) {
        if (!o.bus) {
            error = std::string(option) + " needs --bus";
            return false;
        }
        if (std::find(o.slaves.begin(), o.slaves.end(), slave) == o.slaves.end()) {
            error = std::string(option) + ": slave " + std::to_string(slave) + " is not on the bus (see --slaves)";
            return false;
        }
    }
    return true;
}

// Several defaults named here (slaves 1-12, reply gap 20, packet gap 300, unplug-for 2, baud
// ranges) repeat values set in SimOptions and ParseOptions, so a change to either side needs the
// other.
std::string HelpText()
{
    return R"(Usage: instrument-sim [OPTIONS]

Simulates the three-phase power analyzer (or, with --bus, a line of Modbus RTU
slaves) on a pseudo-terminal, so the programs can be run and tested without
the hardware. It prints the terminal's path and the command to connect, and
serves until interrupted (Ctrl-C or SIGTERM), then removes its link.

Line:
  --link PATH          make PATH a symbolic link to the pseudo-terminal (an
                       existing symbolic link is replaced, any other file is not)
  --baud RATE          the device's own line rate (default 115200); replies are
                       paced at RATE/10 bytes per second; the slave scan at
                       address 0 is answered only when the line is set to RATE
  --log FILE           log every request, what it was and what was sent
                       ("-" for standard error)
  --sent-log FILE      append the 6152 data bytes of every recording packet sent
                       unharmed to FILE (packet number, time stamp, then 512
                       samples of U1, I1, U2, I2, U3, I3), to compare a recording
                       sample for sample
  --register N         list the simulator as COMN, the instrument's USB serial
                       port (product code 5753; with --bus the recorder's
                       device, 5737), in the programs' port search:
                       a registration file in $XDG_RUNTIME_DIR/power-analyzer/
                       ports (or /tmp/power-analyzer-UID/ports), removed on exit

Instrument (default mode):
  --address A          slave address, 1..247 (default 1)
  --frequency HZ       mains frequency (default 50)
  --voltage V          RMS phase voltage (default 230)
  --current A          RMS line current (default 5)
  --phase-shift DEG    current lags voltage by DEG degrees (default 30)
  --steady             no converter noise and no slow drift: repeatable blocks
  --day-shape          changes over the day for trend logs: the voltage follows a
                       daily shape (+-3 %), the load drops to 40 % for 10 minutes
                       of every 25, a 2-s sag to 70 % every 5 minutes (off by
                       default)
  --day-time-scale K   with --day-shape, K seconds of the day pass per second
                       (default 1; 60 plays a day in 24 minutes)
  --seed N             seed of the converter noise (default 1)
  --fast-recording     stream recording packets back to back instead of at the
                       pace the samples would be taken
  --unlock-value N     the calibration unlock value (1..255): calibration starts
                       locked, writes to its registers (7100..7127, 30005) are
                       refused with exception 4 until N is written to 7120, and
                       writing 0 there locks it again; without this option
                       calibration is always open

Modbus bus (for the recorder):
  --bus                serve bus slaves instead of the instrument; each slave is
                       a single-phase meter with float32 values in holding
                       registers 100+2p (p = 0..63; 0 RMS voltage, 1 peak
                       voltage, 2 frequency, 3 RMS current, 4 peak current,
                       5 current phase, 6 PF, 7 power, 8 apparent power,
                       9 reactive power, 10 voltage THD, 11 current THD (both
                       fractions: 0.03 is 3 %), 12 voltage crest factor,
                       13 current crest factor, the
                       rest 0), the float's bytes little-endian in register order
  --slaves LIST        slave addresses, e.g. 1-12 or 1,3,5-7 (default 1-12)
  --bus-fixed          like --bus with fixed values: slave*1000 + p + 0.5
  Reads (function 3) of 1..128 registers inside 100..227 are answered; other
  registers get exception 2, other counts exception 3, other functions
  exception 1; broadcasts and absent slaves get no answer.
  Every slave also holds one value of each data type in each byte order, as
  holding registers (function 3) and as input registers (function 4), in cells
  of four registers at 1000 + 16*type + 4*order (types int16, uint16, int32,
  uint32, float32, float64 = 0..5; orders ABCD, CDAB, BADC, DCBA = 0..3; the
  registers a value leaves free hold 0), read up to 125 at a time. With
  n = the slave address (holding) or the address + 100 (input) the values
  are: int16 -(10n+7), uint16 60000+n, int32 -(100000n+7), uint32
  4000000000+n, float32 10n+0.25, float64 1e9*n+0.125.
  --tcp PORT           serve the bus over Modbus TCP on 127.0.0.1:PORT too
                       (0: a free port; the port is printed), the unit
                       identifier being the slave address; the faults below
                       apply there too, a flipped bit landing in the MBAP
                       header's protocol identifier
  --tcp-close-after N  the N-th request over TCP gets no answer: the server
                       closes that connection instead (once)

Faults:
  --drop-every K       send no reply for every K-th frame the device sends
  --corrupt-every K    flip one bit in every K-th frame the device sends
  --truncate-every K   send only the first half of every K-th frame
  --pad-every K        send two stray bytes right after every K-th frame
  --fragment-every K   send only the first byte of every K-th frame, the next
                       time only its first 2 bytes, and so on by turns
  --wrong-slave-every K
                       send every K-th frame with the next slave's address
                       (247 becomes 1) and a CRC that matches it
                       (K = 0 never, the default; a frame gets one fault at
                       most: drop, then fragment, then corrupt, then truncate,
                       then wrong slave, then pad; the log names it)
  --exception-slave LIST
                       with --bus: these slaves (e.g. 5 or 2,5-6; may be given
                       several times) answer every request with exception 2
                       (illegal data address)
  --mute-slave S:FROM:FOR
                       with --bus: slave S answers nothing from FROM seconds
                       after the start (the times in the log) for FOR seconds
                       (plain decimals, e.g. 3:90:2.5), as a meter switched off
                       for a while; may be given several times; the log tells
                       when it goes quiet and when it answers again
                       (a muted slave sends nothing, not even an exception; an
                       exception counts as a frame for the faults above)
  --delay MS           wait MS milliseconds before each reply to a request
  --reply-gap MS       silence after each reply (default 20)
  --packet-gap MS      silence after each recording packet (default 300)
  --unplug-after S     S seconds after start, and again S seconds after every
                       return, the device goes away as an unplugged USB serial
                       adapter does: the pseudo-terminal closes (an open client
                       sees a hang-up) and the link is removed
  --unplug-for S       how long it stays away (default 2); it comes back as a
                       new pseudo-terminal, usually under another name, and the
                       link is pointed at it

Requests with a bad CRC and requests for another address get no answer.

  --help               show this text
  --version            show the version
)";
}

} // namespace sim
