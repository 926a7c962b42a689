// Prints the period of a continuous measurement at 115200 baud beside its design limit:
// the reply's wire time, rounded up to the port's 100 ms ticks, one more tick for the
// completeness test, and the scheduler's 200 ms. Anything above that limit is delay of
// our own.
//
//   measure_period_bench [INSTRUMENT-SIM]
//
// First in virtual time against the simulated instrument in this process, then in real
// time against instrument-sim on a pseudo-terminal (the program beside this one, or the
// one named).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analyzer/MainForm.h"
#include "toolkit/RealTimeLoop.h"
#include "serial/MemoryDevice.h"
#include "sim/InstrumentModel.h"
#include "toolkit/Dialogs.h"
#include "toolkit/VirtualEventLoop.h"

// Declared here because posix_spawn below hands the benchmark's own environment on to the
// simulator.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The reply size and the port's tick feed DesignLimitMs; changing either moves the limit that
// every reported period is judged against.
constexpr int kBaud = 115200;
constexpr int kReplyBytes = 6477;
constexpr int kTickMs = 100;
constexpr int kSchedulerMs = 200;

// Messages go to stderr and every question or file and printer dialog answers no or nothing, so an
// unattended run never waits on input and stdout keeps only the figures.
class QuietDialogs : public toolkit::Dialogs {
public:
    void information(const std::string& t) override { std::fprintf(stderr, "message: %s\n", t.c_str()); }
    void error(const std::string& t) override { std::fprintf(stderr, "error: %s\n", t.c_str()); }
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
};

double DesignLimitMs()
{
    // Each byte takes 10 bits on the wire: 6477 × 10 × 1000 / 115200 ≈ 562.2 ms.
    const double wire = kReplyBytes * 10.0 * 1000.0 / kBaud;
    // 562.2 ms rounds up to 6 ticks (600 ms); one more tick and the scheduler's 200 ms give 900
    // ms.
    return std::ceil(wire / kTickMs) * kTickMs + kTickMs + kSchedulerMs;
}

void Report(const char* what, const std::vector<double>& acceptedMs)
{
    // At least three timestamps are needed so that two remain after the first is dropped, giving
    // one whole interval.
    if (acceptedMs.size() < 3) {
        std::printf("%-36s too few blocks (%zu)\n", what, acceptedMs.size());
        return;
    }
    // The first period includes the start; leave it out.
    const double period = (acceptedMs.back() - acceptedMs[1]) / double(acceptedMs.size() - 2);
    const double limit = DesignLimitMs();
    std::printf("%-36s period %7.1f ms   design limit %6.1f ms   %+5.1f %%   (%zu blocks)\n", what,
                period, limit, 100.0 * (period - limit) / limit, acceptedMs.size());
}

// Everything runs on virtual time, so the period reflects the program's scheduling and the wire
// time the model simulates, not the speed of this machine.
void VirtualRun(int blocks)
{
    toolkit::VirtualEventLoop loop;
    QuietDialogs dialogs;
    analyzer::AnalyzerState state;
    auto line = std::make_shared<serial::MemoryLine>();
    sim::InstrumentConfig config;
    // Without noise the simulated replies do not vary between runs.
    config.noise = false;
    sim::InstrumentModel instrument(config);
    analyzer::TForm1 form(state, loop, dialogs, nullptr,
                          [line] { return std::make_unique<serial::MemoryDevice>(line); });
    line->setClock([&] { return loop.monotonicMs(); });
    // Each frame the program writes is answered at once by the model; its replies are queued on
    // the line at the current virtual time and the baud rate is passed to the model.
    line->OnWrite = [&](const std::vector<std::uint8_t>& block) {
        for (auto& r : instrument.HandleFrame(block, loop.monotonicMs() / 1000.0, kBaud))
            line->arrive(r.bytes);
    };
    std::vector<double> accepted;
    form.Dispatcher.MeasurementAccepted = [&] { accepted.push_back(double(loop.monotonicMs())); };
    form.Comm1.SetBaudRate(serial::TBaudRate::br115200);
    form.OpenInstrumentPort();
    // One virtual second passes after the port opens and before button 4 is clicked.
    loop.advance(1000);
    form.SpeedButton(4).click();
    // The wait stops after `blocks` accepted measurements or 2 s of virtual time per block,
    // whichever comes first.
    loop.advanceUntil([&] { return int(accepted.size()) >= blocks; }, 1000 * blocks * 2);
    Report("virtual time, in-process instrument", accepted);
}

fs::path SimulatorPath(int argc, char** argv)
{
    if (argc > 1)
        return argv[1];
    // Reads the Linux link to this executable so the simulator is looked for in the same folder.
    return fs::read_symlink("/proc/self/exe").parent_path() / "instrument-sim";
}

void RealRun(const fs::path& simulator, int blocks)
{
    if (!fs::exists(simulator)) {
        std::printf("%-36s skipped: %s not found\n", "real time, instrument-sim", simulator.c_str());
        return;
    }
    // The process id keeps the pseudo-terminal link of concurrent runs apart.
    const fs::path link = fs::temp_directory_path() / ("pa-period-bench-" + std::to_string(getpid()));
    const std::string linkArg = link.string();
    std::vector<std::string> args = {simulator.string(), "--link", linkArg, "--steady",
                                     "--baud", std::to_string(kBaud)};
    std::vector<char*> argvSim;
    for (auto& a : args)
        argvSim.push_back(a.data());
    argvSim.push_back(nullptr);
    // The simulator's own report would run into the figures: it goes to /dev/null.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argvSim[0], &quiet, nullptr, argvSim.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        std::printf("%-36s skipped: cannot start %s\n", "real time, instrument-sim", simulator.c_str());
        return;
    }
    // Waits up to 100 × 50 ms = 5 s for the simulator to create its link; if it never appears,
    // opening the port fails below and is reported.
    for (int i = 0; i < 100 && !fs::exists(link); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    {
        toolkit::RealTimeLoop loop;
        QuietDialogs dialogs;
        analyzer::AnalyzerState state;
        analyzer::TForm1 form(state, loop, dialogs);
        // Every port number resolves to the simulator's link, so the form opens it whichever port
        // is configured.
        form.Comm1.SetPathResolver([linkArg](int) { return linkArg; });
        form.Comm1.SetBaudRate(serial::TBaudRate::br115200);
        std::vector<double> accepted;
        const auto origin = std::chrono::steady_clock::now();
        form.Dispatcher.MeasurementAccepted = [&] {
            accepted.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin).count());
        };
        try {
            form.OpenInstrumentPort();
            form.SpeedButton(4).click();
            // A real-time deadline of 2 s per block; a stalled simulator ends with too few blocks
            // rather than hanging.
            const auto deadline = origin + std::chrono::seconds(2 * blocks);
            while (int(accepted.size()) < blocks && std::chrono::steady_clock::now() < deadline)
                loop.wait(5);
            // Button 8 is clicked and the port closed before reporting, so no more replies are
            // taken once counting stops.
            form.SpeedButton(8).click();
            form.Comm1.SetPortOpen(false);
            Report("real time, instrument-sim on a pty", accepted);
        } catch (const std::exception& e) {
            std::printf("%-36s failed: %s\n", "real time, instrument-sim", e.what());
        }
    }
    // The simulator runs until signalled; waitpid reaps it so no zombie stays behind.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    std::printf("continuous measurement at %d baud: %d-byte reply, %.1f ms on the wire\n", kBaud,
                kReplyBytes, kReplyBytes * 10.0 * 1000.0 / kBaud);
    // The virtual run comes first and needs no external program; the real run is skipped when the
    // simulator is missing.
    VirtualRun(50);
    RealRun(SimulatorPath(argc, argv), 20);
    return 0;
}
