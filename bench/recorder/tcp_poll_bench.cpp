// One poll cycle of twelve channels on one slave over Modbus TCP against the local
// instrument-sim, beside the same number of plain request/response round trips on a
// socket. Goal: within 1.2x.
//
// The recorder's cycle runs the window's code: the state machine sends the cycle's
// requests through the TCP transport (the twelve channels are read in one grouped
// request), the transport frames and checks the reply, the twelve values are decoded,
// scaled and shown on the Panel page's labels, and the statistics count it. The pause
// the poll keeps between requests (SentTimer, 50 ms) is left out (its handler runs at
// once), and the socket is read as soon as the reply is there (as a socket notifier would wake the
// window), so the figure is the code's cost on top of the round trip. The plain round
// trip writes the same request bytes and reads the whole reply with blocking calls.
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "modbus/Mbap.h"
#include "recorder/MainForm.h"
#include "sim/BusModel.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// instrument-sim --bus-fixed --tcp 0, its port read from what it prints.
struct Simulator {
    pid_t pid = 0;
    int port = 0;
    fs::path dir;
    Simulator()
    {
        std::string templ = (fs::temp_directory_path() / "tcp-bench-XXXXXX").string();
        dir = mkdtemp(templ.data());
        const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
        std::vector<std::string> args = {(self / "instrument-sim").string(), "--bus-fixed", "--slaves", "1",
                                         "--tcp", "0", "--link", (dir / "tty").string()};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        const std::string out = (dir / "out").string();
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&files);
        const std::string marker = "Modbus TCP on 127.0.0.1:";
        for (int i = 0; pid && i < 500 && port == 0; ++i) {
            std::ifstream in(out);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (const auto at = text.find(marker); at != std::string::npos)
                port = std::atoi(text.c_str() + at + marker.size());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Simulator()
    {
        if (pid) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Twelve channels on slave 1: two of each data type, in the typed registers.
void SetChannels(recorder::comDataType& c)
{
    for (int k = 0; k < recorder::kChannels; ++k) {
        const auto type = static_cast<modbus::DataType>(k / 2);
        const auto order = static_cast<modbus::WordOrder>(k % 4);
        c.Switch[k] = true;
        c.SlaveAddress[k] = 1;
        c.Register[k] = {true, 3, sim::TypedRegister(type, order), type, order, k % 3 == 0 ? 0.1 : 1, 0};
        c.UnitName[k].assign(1, 'V');
    }
    c.ChannelCount = recorder::kChannels;
    c.LastChannel = recorder::kChannels - 1;
}

} // namespace

int main(int argc, char** argv)
{
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 2000;
    Simulator sim;
    if (sim.port == 0) {
        std::fprintf(stderr, "tcp_poll_bench: instrument-sim did not start\n");
        return 1;
    }

    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    recorder::RecorderState state;
    recorder::InitializeRecorder(state, 1000);
    recorder::TForm1 form(state, loop, dialogs);
    SetChannels(state.comData);
    form.UseTcp(true);
    form.Tcp.SetAddress("127.0.0.1", sim.port);
    form.Tcp.Open();
    for (int i = 0; i < 500 && !form.Tcp.IsOpen(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        form.Tcp.Poll();
    }
    if (!form.Tcp.IsOpen()) {
        std::fprintf(stderr, "tcp_poll_bench: cannot connect: %s\n", form.Tcp.LastError().c_str());
        return 1;
    }
    const recorder::PollPlan plan = form.Plan();
    const int requests = plan.requests;
    const recorder::PollRequest q = plan.request[0];

    // Plain round trips: the same request frames on a connection of their own.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(sim.port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("tcp_poll_bench: connect");
        return 1;
    }
    const std::vector<std::uint8_t> pdu = modbus::ReadRequest(q.function, q.first, q.count);
    const std::size_t replyLength = 7 + 2 + 2u * q.count;
    std::vector<std::uint8_t> reply(replyLength);
    std::uint16_t transaction = 0;
    const auto roundTrips = [&] {
        const auto t0 = Clock::now();
        for (int r = 0; r < requests; ++r) {
            const auto frame = modbus::MbapFrame(++transaction, q.slave, pdu);
            if (::send(fd, frame.data(), frame.size(), 0) != static_cast<ssize_t>(frame.size()))
                std::abort();
            std::size_t got = 0;
            while (got < replyLength) {
                const ssize_t n = ::recv(fd, reply.data() + got, replyLength - got, 0);
                if (n <= 0)
                    std::abort();
                got += static_cast<std::size_t>(n);
            }
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    };

    // The recorder: a single-sampling run is one cycle. The poll's pause before each
    // request is the SentTimer's; its handler is run at once here.
    const auto oneCycle = [&] {
        const auto t0 = Clock::now();
        form.SeSkinSpeedButton5.click();
        while (state.SampleMode != recorder::kStopped) {
            if (form.SentTimer.enabled())
                form.SentTimerTimer();
            form.Tcp.Poll();
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    };

    // Turn about, so that the machine's load weighs on both alike.
    for (int i = 0; i < 100; ++i) {
        oneCycle();
        roundTrips();
    }
    const std::uint64_t acceptedBefore = form.Statistics.accepted;
    std::vector<double> recorder, plain;
    for (int i = 0; i < cycles; ++i) {
        recorder.push_back(oneCycle());
        plain.push_back(roundTrips());
    }
    const bool allAccepted = form.Statistics.accepted - acceptedBefore == static_cast<std::uint64_t>(cycles) * requests;
    form.Tcp.Close();
    ::close(fd);

    const double r = Median(recorder), p = Median(plain);
    std::printf("tcp_poll_bench: %d cycles of 12 channels on one slave over Modbus TCP (%d request%s of %u registers a cycle)\n",
                cycles, requests, requests == 1 ? "" : "s", q.count);
    std::printf("  recorder cycle      median %8.1f us%s\n", r, allAccepted ? "" : "  (some replies were not accepted!)");
    std::printf("  plain round trip%s  median %8.1f us\n", requests == 1 ? " " : "s", p);
    std::printf("  ratio %.2fx (goal <= 1.2x: %s)\n", r / p, r / p <= 1.2 ? "met" : "missed");
    std::printf("  in the window the cycle also waits the poll's 50 ms pause and up to one 10 ms tick of the TCP link\n");
    return allAccepted ? 0 : 1;
}
