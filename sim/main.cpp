// instrument-sim: the power analyzer instrument, or a line of Modbus slaves, on
// a pseudo-terminal.
#include <csignal>
#include <unistd.h>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "sim/BusModel.h"
#include "sim/InstrumentModel.h"
#include "sim/Options.h"
#include "serial/PortRegistry.h"
#include "sim/TcpServer.h"
#include "sim/Transport.h"

#include <chrono>
#include <thread>

namespace {

// The signal handler sets it, and both the serial loop on the main thread and the TCP thread read
// it. A sig_atomic_t write is allowed inside a handler.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

void InstallHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: poll() returns at once
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Without this, a write to a peer that has gone would end the process instead of returning an
    // error.
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace

int main(int argc, char** argv)
{
    sim::SimOptions options;
    std::string error;
    // argv[0] is skipped. Exit code 2 is for bad options, 1 for failures at run time, and 0 for
    // help and version.
    if (!sim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(sim::HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("instrument-sim %s\n", PA_VERSION);
        return 0;
    }

    std::FILE* log = nullptr;
    // "-" logs to stderr, and an empty path leaves log null, which the Log methods treat as no
    // logging.
    if (options.logPath == "-") {
        log = stderr;
    } else if (!options.logPath.empty()) {
        // Opened in append mode, so successive runs add to the same log.
        log = std::fopen(options.logPath.c_str(), "a");
        if (!log) {
            std::perror(("instrument-sim: " + options.logPath).c_str());
            return 1;
        }
    }

    std::FILE* sentLog = nullptr;
    if (!options.sentLogPath.empty()) {
        // Binary append: the file receives the raw data bytes of recording packets.
        sentLog = std::fopen(options.sentLogPath.c_str(), "ab");
        if (!sentLog) {
            std::perror(("instrument-sim: " + options.sentLogPath).c_str());
            return 1;
        }
    }

    // The day shape starts at the time of day the simulator starts.
    if (options.instrument.source.dayShape) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // Seconds since local midnight: a start at 07:30:15 gives 25200 + 1800 + 15 = 27015.
        options.instrument.source.dayStart = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    }
    std::unique_ptr<sim::SlaveModel> model;
    // Bus mode simulates several slaves at options.slaves; otherwise one instrument answers. Both
    // take the same source settings, day shape included.
    if (options.bus) {
        sim::BusConfig bus;
        bus.addresses = options.slaves;
        bus.baud = options.instrument.baud;
        bus.source = options.instrument.source;
        bus.fixed = options.busFixed;
        model = std::make_unique<sim::BusModel>(bus);
    } else {
        model = std::make_unique<sim::InstrumentModel>(options.instrument);
    }

    // silenceSeconds is not set and keeps the default from TransportConfig.
    sim::TransportConfig transport;
    transport.link = options.link;
    transport.faults = options.faults;
    transport.delayMs = options.delayMs;
    transport.replyGapMs = options.replyGapMs;
    transport.packetGapMs = options.packetGapMs;
    transport.unplugAfter = options.unplugAfter;
    transport.unplugFor = options.unplugFor;
    transport.sentLog = sentLog;

    // The registration names the link when there is one (it survives an unplug),
    // else the pseudo-terminal, re-registered whenever it comes back.
    const std::string registry = serial::PortRegistryDirectory();
    // The process id keeps each simulator's registration apart, so UnregisterPort at the end
    // removes only this one.
    const std::string registration = "instrument-sim-" + std::to_string(getpid());
    // The Transport calls this with again false when the terminal first opens and true after each
    // return from an unplug. Captures are by reference, so options and registry must outlive
    // runner.
    const auto announce = [&](const std::string& path, bool again) {
        // With a link the registered name stays the same through unplugs; without one, each new
        // terminal path is registered again.
        const std::string port = options.link.empty() ? path : options.link;
        if (options.registerAs > 0) {
            std::string problem;
            // The bus poses as the recorder's USB device, the instrument as the analyzer's.
            const std::string entry = std::to_string(options.registerAs) + "=" + port +
                                      (options.bus ? "@USB\\VID_0483&PID_5737\\BUS-SIM"
                                                   : "@USB\\VID_0483&PID_5753\\INSTRUMENT-SIM");
            if (!serial::RegisterPort(registry, registration, entry, &problem))
                std::fprintf(stderr, "instrument-sim: cannot register the port: %s\n", problem.c_str());
            else if (!again)
                std::printf("instrument-sim: registered as COM%u in %s\n", options.registerAs, registry.c_str());
        }
        // The full connection hints are printed only once; a return prints a single line with the
        // new path.
        if (again) {
            std::printf("instrument-sim: back on %s\n", path.c_str());
        } else if (options.bus) {
            std::printf("instrument-sim: %zu Modbus slaves at %u baud on %s\n", options.slaves.size(),
                        options.instrument.baud, path.c_str());
            if (!options.link.empty())
                std::printf("  %s -> %s\n", options.link.c_str(), path.c_str());
            std::printf("Connect the recorder to %s, or try:\n  mbpoll -m rtu -a %u -r 100 -0 -c 2 -t 4 -b %u -P none -1 %s\n",
                        port.c_str(), options.slaves.front(), options.instrument.baud, port.c_str());
        } else {
            std::printf("instrument-sim: instrument at address %u, %u baud, on %s\n", options.instrument.address,
                        options.instrument.baud, path.c_str());
            if (!options.link.empty())
                std::printf("  %s -> %s\n", options.link.c_str(), path.c_str());
            std::printf("Connect with:\n  power-analyzer measure --port %s\n", port.c_str());
        }
        std::fflush(stdout);
    };

    InstallHandlers();
    // Modbus TCP beside the line: a model and fault counts of its own, on a thread.
    std::unique_ptr<sim::SlaveModel> tcpModel;
    std::unique_ptr<sim::TcpServer> tcp;
    std::thread tcpThread;
    int tcpCode = 0;
    // A negative port turns TCP off, and 0 asks for any free port.
    if (options.tcpPort >= 0) {
        sim::BusConfig bus;
        bus.addresses = options.slaves;
        bus.baud = options.instrument.baud;
        bus.source = options.instrument.source;
        bus.fixed = options.busFixed;
        tcpModel = std::make_unique<sim::BusModel>(bus);
        sim::TcpServerConfig config;
        config.port = options.tcpPort;
        config.faults = options.faults;
        config.delayMs = options.delayMs;
        config.closeAfter = options.tcpCloseAfter;
        // The TCP clock starts here, and the serial clock starts inside runner.Run, so their log
        // times count from slightly different points.
        tcp = std::make_unique<sim::TcpServer>(*tcpModel, config, log, std::chrono::steady_clock::now());
        std::string problem;
        if (!tcp->Listen(problem)) {
            std::fprintf(stderr, "instrument-sim: %s\n", problem.c_str());
            return 1;
        }
        std::printf("instrument-sim: Modbus TCP on 127.0.0.1:%d\n"
                    "  mbpoll -m tcp -p %d -a %u -r 1000 -0 -c 4 -t 4 -1 127.0.0.1\n"
                    "  modbus-recorder record --port tcp://127.0.0.1:%d ...\n",
                    tcp->Port(), tcp->Port(), options.slaves.front(), tcp->Port());
        std::fflush(stdout);
        // tcp and tcpCode are captured by reference; the join below runs before either goes out of
        // scope.
        tcpThread = std::thread([&] { tcpCode = tcp->Run(g_stop); });
    }
    sim::Transport runner(*model, transport, log, announce);
    // The serial line runs on the main thread and blocks until g_stop is set or it fails.
    int code = runner.Run(g_stop);
    if (tcpThread.joinable()) {
        // If the serial loop returned on its own failure, setting g_stop here stops the TCP thread
        // as well.
        g_stop = 1;
        tcpThread.join();
        // A failure of the serial line takes precedence over the TCP thread's code.
        code = code != 0 ? code : tcpCode;
    }
    if (options.registerAs > 0)
        serial::UnregisterPort(registry, registration);
    // stderr is left open; only a file the program opened itself is closed.
    if (log && log != stderr)
        std::fclose(log);
    if (sentLog)
        std::fclose(sentLog);
    return code;
}
