// power-analyzer record against the real instrument-sim over a pseudo-terminal: the
// saved samples against what the simulator says it sent, a damaged packet, silence, and
// Ctrl-C; and the Record page's transfer, which goes on past a damaged packet.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/RealTimeLoop.h"
#include "toolkit/ScriptedDialogs.h"
#include "analyzer/MainForm.h"
#include "analyzer/RecordCommand.h"
#include "protocol/RecordingRecords.h"
#include "tests/ProgramDir.h"

// Runs recordings against instrument-sim over a pseudo-terminal and checks the saved record file
// against the packets the simulator logged as sent whole. Process spawns a program with stdout and
// stderr in files, and its destructor kills the program unless wait already saw it end. Simulator
// starts instrument-sim in a fresh temp directory and waits for its link to appear. It stops the
// simulator with SIGTERM on destruction, and its packets method reads the sent log back as
// RecordInstrumentDataType values. Record runs RunRecord in this process; two tests spawn
// power-analyzer itself to observe its timeout and SIGINT. The last test drives TForm1's Record
// page on a real-time loop.
extern char **environ;

namespace fs = std::filesystem;

namespace {

using test_support::BinDir;

// Starts a program with its standard output and error in files; waits for it or stops it.
class Process {
public:
    // args is taken by value so its strings outlive the argv pointers into them. posix_spawn does
    // no PATH search, so argv[0] must be a full path.
    Process(std::vector<std::string> args, const fs::path &out, const fs::path &err) {
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // The child's stdout and stderr go to truncated files; the mode 0644 applies only when a
        // file is created.
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // When posix_spawn fails, started stays false and the destructor does nothing.
        started = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Process() {
        // A child that wait has already reaped is neither killed nor waited on again, because its
        // pid may have been reused.
        if (started && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void signal(int sig) const { kill(pid_, sig); }
    // The exit status, or -1 when it did not end within the limit.
    int wait(std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            // Polls with WNOHANG every 20 ms until the limit. A death by signal reports 128 plus
            // the signal number, so SIGKILL (9) gives 137.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                waited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    bool started = false;

private:
    pid_t pid_ = 0;
    bool waited_ = false;
};

// An unreadable or missing file yields an empty string, which the polling loops see before the
// program has written anything.
std::string ReadText(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// instrument-sim on a link in a folder of its own, logging every packet it sent whole.
struct Simulator {
    fs::path dir, link, sent, log;
    std::unique_ptr<Process> process;

    explicit Simulator(std::vector<std::string> options) {
        std::string templ = (fs::temp_directory_path() / "pa-record-XXXXXX").string();
        dir = mkdtemp(templ.data());
        link = dir / "instrument";
        sent = dir / "sent.bin";
        log = dir / "sim.log";
        std::vector<std::string> args = {(BinDir() / "instrument-sim").string(),
                                         "--link",
                                         link.string(),
                                         "--sent-log",
                                         sent.string(),
                                         "--log",
                                         log.string()};
        // Test options go after the fixed link and log arguments.
        args.insert(args.end(), options.begin(), options.end());
        process = std::make_unique<Process>(args, dir / "sim.out", dir / "sim.err");
        // Waits up to 200 × 25 ms = 5 s for the link. The tests then assert that the link exists
        // rather than trusting this loop.
        for (int i = 0; process->started && i < 200 && !fs::exists(link); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ~Simulator() {
        // The result of wait is ignored; a simulator still running after 5 s is killed by
        // Process's destructor once the body ends.
        process->signal(SIGTERM);
        process->wait(std::chrono::seconds(5));
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        fs::remove_all(dir, ec);
    }
    std::vector<protocol::RecordInstrumentDataType> packets() const {
        // The count is the log size divided by the packet size, so a trailing partial packet is
        // dropped.
        std::vector<protocol::RecordInstrumentDataType> out(
            fs::file_size(sent) / sizeof(protocol::RecordInstrumentDataType));
        std::ifstream(sent, std::ios::binary)
            .read(reinterpret_cast<char *>(out.data()),
                  static_cast<std::streamsize>(out.size() * sizeof out[0]));
        return out;
    }
};

std::unique_ptr<protocol::RecordFileType> ReadRecord(const fs::path &path) {
    auto file = std::make_unique<protocol::RecordFileType>();
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char *>(file.get()), sizeof *file);
    return file;
}

// The first `count` samples of every signal equal the packets the simulator sent.
::testing::AssertionResult
SamplesEqualSent(const protocol::RecordDataType &r,
                 const std::vector<protocol::RecordInstrumentDataType> &sent, std::uint32_t count) {
    // Each packet holds 512 samples per signal, so too few packets for count fails at once.
    if (sent.size() * 512 < count)
        return ::testing::AssertionFailure() << "only " << sent.size() << " packets were sent";
    for (std::uint32_t k = 0; k < count; ++k) {
        // Sample k sits in packet k / 512 at index k % 512; for example, k = 1030 is packet 2,
        // index 6.
        const auto &p = sent[k / 512];
        const std::uint32_t j = k % 512;
        // The six signals are paired in the order U1, I1, U2, I2, U3, I3, which the failure
        // message numbers 0 to 5.
        const std::int16_t pairs[6][2] = {
            {r.U1_Sampling[k], p.u1_Sampling[j]}, {r.I1_Sampling[k], p.i1_Sampling[j]},
            {r.U2_Sampling[k], p.u2_Sampling[j]}, {r.I2_Sampling[k], p.i2_Sampling[j]},
            {r.U3_Sampling[k], p.u3_Sampling[j]}, {r.I3_Sampling[k], p.i3_Sampling[j]}};
        for (int s = 0; s < 6; ++s)
            if (pairs[s][0] != pairs[s][1])
                return ::testing::AssertionFailure()
                       << "signal " << s << " differs at sample " << k;
    }
    return ::testing::AssertionSuccess();
}

// Records at 230400 baud, 16 points for 10 s, into out. Standard output is discarded and standard
// error is handed back through errors.
int Record(const Simulator &sim, const fs::path &out, std::string &errors) {
    analyzer::RecordOptions o;
    o.port = sim.link.string();
    o.baud = 230400;
    o.points = 16;
    o.seconds = 10;
    o.out = out.string();
    toolkit::RealTimeLoop loop;
    // The wait function lets the command pass time by running the real-time loop.
    analyzer::RecordEnvironment env{loop,   [&loop](int ms) { loop.wait(ms); }, {}, {}, false,
                                    nullptr};
    std::ostringstream stdoutText, stderrText;
    const int code = analyzer::RunRecord(o, env, stdoutText, stderrText);
    errors = stderrText.str();
    return code;
}

} // namespace

TEST(RecordOverPty, SixteenPointsForTenSecondsSavesEverySampleTheSimulatorSent) {
    Simulator sim({"--baud", "230400", "--fast-recording"});
    ASSERT_TRUE(fs::exists(sim.link)) << "instrument-sim did not start";
    std::string errors;
    ASSERT_EQ(Record(sim, sim.dir / "rec", errors), 0) << errors;
    // 16 points for 10 s asks for 8000 samples; whole 512-sample packets round this up to 16
    // packets, or 8192 samples.
    EXPECT_NE(errors.find("received 8192 of 8000 samples"), std::string::npos) << errors;
    const fs::path path = sim.dir / "rec.kqr3";
    ASSERT_EQ(fs::file_size(path), sizeof(protocol::RecordFileType));
    const auto file = ReadRecord(path);
    EXPECT_EQ(+file->RecordData.Total_Record_quantity, 8192u);
    // Sampling_Rate stores 1/800 for 16 points.
    EXPECT_FLOAT_EQ(+file->RecordData.Sampling_Rate, 1.0f / 800);
    const auto sent = sim.packets();
    EXPECT_EQ(sent.size(), 16u);
    EXPECT_TRUE(SamplesEqualSent(file->RecordData, sent, 8192));
}

TEST(RecordOverPty, DamagedPacketEndsWithTheReasonAndKeepsTheSamplesBefore) {
    // The fifth frame sent is the third packet (settings reply, header, packets 0, 1, 2).
    Simulator sim({"--baud", "230400", "--fast-recording", "--corrupt-every", "5"});
    ASSERT_TRUE(fs::exists(sim.link)) << "instrument-sim did not start";
    std::string errors;
    // Here out already ends in .kqr3; the file is read back under that same name.
    EXPECT_EQ(Record(sim, sim.dir / "bad.kqr3", errors), 1);
    EXPECT_NE(errors.find("Recording wave is wrong!"), std::string::npos) << errors;
    const auto file = ReadRecord(sim.dir / "bad.kqr3");
    // Packets 0 and 1 arrived before the damaged packet 2, so 2 × 512 = 1024 samples are kept.
    EXPECT_EQ(+file->RecordData.Total_Record_quantity, 1024u);
    EXPECT_TRUE(SamplesEqualSent(file->RecordData, sim.packets(), 1024));
    // The instrument was told to stop.
    EXPECT_NE(ReadText(sim.log).find("recording stopped"), std::string::npos);
}

TEST(RecordOverPty, TenSecondsOfSilenceEndWithExitStatusOne) {
    // After the recording's first frame the simulator keeps a silence of ten minutes.
    Simulator sim({"--baud", "230400", "--fast-recording", "--packet-gap", "600000"});
    ASSERT_TRUE(fs::exists(sim.link)) << "instrument-sim did not start";
    const auto started = std::chrono::steady_clock::now();
    Process program({(BinDir() / "power-analyzer").string(), "record", "--port", sim.link.string(),
                     "--baud", "230400", "--points", "16", "--seconds", "10", "--out",
                     (sim.dir / "quiet.kqr3").string()},
                    sim.dir / "pa.out", sim.dir / "pa.err");
    ASSERT_TRUE(program.started);
    // The program must end by itself with status 1; the 120 s limit is only a guard.
    EXPECT_EQ(program.wait(std::chrono::seconds(120)), 1) << ReadText(sim.dir / "pa.err");
    // It must not give up before its ten seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    const std::string errors = ReadText(sim.dir / "pa.err");
    // Standard error must name the port and the 10 s.
    EXPECT_NE(errors.find(" from " + sim.link.string() + " for 10 s"), std::string::npos) << errors;
}

TEST(RecordOverPty, CtrlCSendsTheStopFrameAndSavesAValidPartialFile) {
    Simulator sim({"--baud", "230400", "--fast-recording"});
    ASSERT_TRUE(fs::exists(sim.link)) << "instrument-sim did not start";
    const fs::path path = sim.dir / "part.kqr3";
    Process program({(BinDir() / "power-analyzer").string(), "record", "--port", sim.link.string(),
                     "--baud", "230400", "--points", "16", "--seconds", "10", "--out",
                     path.string()},
                    sim.dir / "pa.out", sim.dir / "pa.err");
    ASSERT_TRUE(program.started);
    // Stopped once the first packet has come: its progress line (one a packet, as
    // standard error is no terminal) says so. The other fifteen take seconds at 230400 baud.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls standard error for up to 60 s, waiting for the first packet's progress line before
    // interrupting.
    while (ReadText(sim.dir / "pa.err").find("received 512 of") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(ReadText(sim.dir / "pa.err").find("received 512 of"), std::string::npos)
        << ReadText(sim.dir / "pa.err");
    program.signal(SIGINT);
    // SIGINT must end the run with status 0, not the 130 that a default death by signal would
    // give.
    EXPECT_EQ(program.wait(std::chrono::seconds(10)), 0) << ReadText(sim.dir / "pa.err");
    EXPECT_NE(ReadText(sim.dir / "pa.err").find("stopped: "), std::string::npos);
    ASSERT_EQ(fs::file_size(path), sizeof(protocol::RecordFileType));
    const auto file = ReadRecord(path);
    const std::uint32_t total = file->RecordData.Total_Record_quantity;
    EXPECT_GT(total, 0u);
    // The total is below the 8000 requested and a whole number of 512-sample packets.
    EXPECT_LT(total, 8000u);
    EXPECT_EQ(total % 512, 0u);
    EXPECT_TRUE(SamplesEqualSent(file->RecordData, sim.packets(), total));
    // The stop frame reached the simulator.
    EXPECT_NE(ReadText(sim.log).find("recording stopped"), std::string::npos);
}

TEST(RecordOverPty, TheRecordPageKeepsEveryPacketAfterADamagedOneAtItsTruePlace) {
    // 8 points for 5 s: 2000 samples in four packets. The fifth frame sent (settings
    // reply, header, packets 0, 1, 2) is packet 2; the sent log leaves it out.
    Simulator sim({"--baud", "230400", "--fast-recording", "--corrupt-every", "5"});
    ASSERT_TRUE(fs::exists(sim.link)) << "instrument-sim did not start";
    toolkit::RealTimeLoop loop;
    toolkit::ScriptedDialogs dialogs;
    auto state = std::make_unique<analyzer::AnalyzerState>();
    analyzer::TForm1 form(*state, loop, dialogs);
    // Port number 1 is resolved by the path resolver to the simulator's link.
    form.Initialize_Variable();
    form.Comm1.SetCommPort(*serial::ComPortFromNumber(1));
    form.Comm1.SetPathResolver([link = sim.link.string()](int) { return link; });
    form.Comm1.SetBaudRate(serial::TBaudRate::br230400);
    form.OpenInstrumentPort();
    // The settings read that opening the port sends is answered before recording.
    bool settingsRead = false;
    // Replacing Decode_Set_Data flags the settings reply, which is awaited for up to 10 s in 10 ms
    // waits.
    form.Dispatcher.Decode_Set_Data = [&settingsRead] { settingsRead = true; };
    for (int waited = 0; !settingsRead && waited < 10000; waited += 10)
        loop.wait(10);
    ASSERT_TRUE(settingsRead);

    // Stale samples of an earlier recording, where the lost packet belongs.
    auto &r = state->RecordData;
    std::int16_t *const signals[] = {r.U1_Sampling, r.I1_Sampling, r.U2_Sampling,
                                     r.I2_Sampling, r.U3_Sampling, r.I3_Sampling};
    // All 2048 places are filled with 99, so the slot of the lost packet shows whether the form
    // cleared it.
    for (std::int16_t *signal : signals)
        std::fill(signal, signal + 2048, std::int16_t{99});
    form.sComboBox1.setItemIndex(0);
    form.sComboBox2.setItemIndex(0);
    // Starts the recording that Record_RUN tracks.
    form.SpeedButton(10).click();
    // Until the last packet completes the recording (a limit only against a hang).
    for (int waited = 0; state->Record_RUN && waited < 60000; waited += 10)
        loop.wait(10);
    ASSERT_EQ(state->Record_RUN, 0) << "the recording did not complete";

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Recording wave is wrong!");
    // i_shift and the total cover all four packet slots, 4 × 512 = 2048, although one packet was
    // lost.
    EXPECT_EQ(state->i_shift, 2048u);
    EXPECT_EQ(+r.Total_Record_quantity, 2048u);
    const auto sent = sim.packets();
    ASSERT_EQ(sent.size(), 3u);
    std::vector<bool> arrived(4, false);
    for (const auto &p : sent) {
        // Each packet that arrived must sit at PackNumber × 512, whatever order it came in.
        ASSERT_LT(p.PackNumber, 4u);
        arrived[p.PackNumber] = true;
        const std::int16_t *const from[] = {p.u1_Sampling, p.i1_Sampling, p.u2_Sampling,
                                            p.i2_Sampling, p.u3_Sampling, p.i3_Sampling};
        for (int k = 0; k < 6; ++k)
            for (std::uint32_t j = 0; j < 512; ++j)
                ASSERT_EQ(signals[k][p.PackNumber * 512 + j], from[k][j])
                    << "signal " << k << ", packet " << p.PackNumber << ", sample " << j;
    }
    // Damaged packet 2 is absent from the sent log.
    ASSERT_FALSE(arrived[2]);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(std::count(signals[k] + 1024, signals[k] + 1536, 0), 512) << "signal " << k;
    form.Comm1.SetPortOpen(false);
}
