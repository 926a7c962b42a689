// record_transfer_bench: a 16-point, 10-second recording at 115200 baud over a pseudo-
// terminal against instrument-sim, from the start button to the last sample in the
// arrays; beside the time the simulator itself spends sending that stream (the header and
// the packets with the pause after each), read from its log of the same run. Goal: within
// 1.05 times the simulator's time.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "analyzer/MainForm.h"
#include "toolkit/RealTimeLoop.h"
#include "toolkit/ScriptedDialogs.h"

extern char **environ;
namespace fs = std::filesystem;

namespace {

constexpr double kBaud = 115200;
constexpr double kPacketGap = 0.3; // the simulator's default pause after a packet

fs::path ProgramDir() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

// The simulator's own stream time: from receiving the recording command to the end of
// the pause after the last packet.
double SimulatorStreamSeconds(const fs::path &log) {
    std::ifstream in(log);
    double command = -1, lastPacket = -1;
    for (std::string line; std::getline(in, line);) {
        double t = 0;
        if (std::sscanf(line.c_str(), "[%lf]", &t) != 1)
            continue;
        if (line.find("samples at") != std::string::npos && line.find(" rx ") != std::string::npos)
            command = t;
        if (line.find("tx 6157 bytes") != std::string::npos)
            lastPacket = t;
    }
    if (command < 0 || lastPacket < 0)
        return -1;
    return lastPacket + 6157 * 10 / kBaud + kPacketGap - command;
}

} // namespace

int main() {
    std::string templ = (fs::temp_directory_path() / "record-bench-XXXXXX").string();
    const fs::path dir = mkdtemp(templ.data());
    const fs::path link = dir / "instrument", log = dir / "sim.log";
    std::vector<std::string> args = {(ProgramDir() / "instrument-sim").string(),
                                     "--link",
                                     link.string(),
                                     "--log",
                                     log.string(),
                                     "--baud",
                                     "115200"};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t sim = 0;
    if (posix_spawn(&sim, argv[0], &quiet, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "record_transfer_bench: cannot start %s\n", argv[0]);
        return 1;
    }
    for (int i = 0; i < 200 && !fs::exists(link); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));

    toolkit::RealTimeLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState state;
    analyzer::TForm1 form(state, loop, dialogs);
    form.Initialize_Variable();
    const std::string path = link.string();
    form.Comm1.SetPathResolver([path](int) { return path; });
    form.Comm1.SetBaudRate(serial::TBaudRate::br115200);
    form.OpenInstrumentPort();
    loop.wait(1000); // the settings reply
    form.sComboBox1.setItemIndex(1);
    form.sComboBox2.setItemIndex(1);

    const auto t0 = std::chrono::steady_clock::now();
    form.SpeedButton(10).click();
    while (!(state.Record_RUN == 0 && state.i_shift >= state.Record_Length) &&
           dialogs.messages.empty() &&
           std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60))
        loop.wait(5);
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    form.Comm1.SetPortOpen(false);
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);

    const double theirs = SimulatorStreamSeconds(log);
    fs::remove_all(dir);
    if (state.i_shift < 8000 || theirs <= 0) {
        std::printf("record_transfer_bench: the recording did not complete (%u samples)\n",
                    state.i_shift);
        return 1;
    }
    std::printf("16 points x 10 s at 115200 baud: %u samples in %.2f s; the simulator's stream "
                "%.2f s; ratio %.3f%s\n",
                state.i_shift, ours, theirs, ours / theirs,
                ours / theirs <= 1.05 ? "  (goal <= 1.05: met)" : "  (goal <= 1.05: MISSED)");
    return 0;
}
