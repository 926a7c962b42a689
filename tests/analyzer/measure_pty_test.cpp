// The measure command against the real instrument-sim over a pseudo-terminal.
#include <gtest/gtest.h>

#include "tests/ProgramDir.h"

#include <cstdio>
#include <set>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "analyzer/MeasureCommand.h"
#include "toolkit/RealTimeLoop.h"
#include "protocol/Crc.h"
#include "protocol/SamplingData.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using test_support::BinDir;

// instrument-sim on a link in a folder of its own, for the length of a test.
class Simulator {
public:
    explicit Simulator(std::vector<std::string> options)
    {
        std::string templ = (fs::temp_directory_path() / "pa-intake-XXXXXX").string();
        dir = mkdtemp(templ.data());
        link = dir / "instrument";
        std::vector<std::string> args = {(BinDir() / "instrument-sim").string(), "--link", link.string()};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        started = posix_spawn(&pid_, argv[0], &quiet, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&quiet);
        for (int i = 0; started && i < 200 && !fs::exists(link); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ~Simulator()
    {
        if (started) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    bool started = false;
    fs::path dir, link;

private:
    pid_t pid_ = 0;
};

} // namespace

TEST(MeasureOverPty, TenBlocksIntactWhileEveryThirdReplyIsCorruptAndEveryFifthDropped)
{
    const fs::path log = fs::temp_directory_path() / ("pa-intake-" + std::to_string(getpid()) + ".log");
    Simulator sim({"--steady", "--baud", "115200", "--corrupt-every", "3", "--drop-every", "5", "--log",
                   log.string()});
    ASSERT_TRUE(sim.started && fs::exists(sim.link)) << "instrument-sim did not start";

    analyzer::MeasureOptions o;
    o.port = sim.link.string();
    o.count = 10;
    o.out = (sim.dir / "m-{n}.kqm3").string();
    toolkit::RealTimeLoop loop;
    analyzer::MeasureEnvironment env{loop, [&loop](int ms) { loop.wait(ms); }, {}, {}};
    std::ostringstream out, err;
    ASSERT_EQ(analyzer::RunMeasure(o, env, out, err), 0) << err.str();

    // The data CRCs of the measurement blocks the simulator sent unharmed.
    std::set<std::string> sentWhole;
    {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            const auto at = line.find("tx 6477 bytes, data crc ");
            if (at != std::string::npos && line.find("fault injection") == std::string::npos)
                sentWhole.insert(line.substr(at + 24, 4));
        }
    }
    ASSERT_GE(sentWhole.size(), 10u);
    const std::string printed = out.str();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 10) << printed;
    for (int n = 1; n <= 10; ++n) {
        const fs::path file = sim.dir / ("m-" + std::to_string(n) + ".kqm3");
        ASSERT_EQ(fs::file_size(file), sizeof(protocol::SamplingDataType)) << n;
        protocol::SamplingDataType d;
        std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(&d), sizeof d);
        // The steady source: 230 V, 5 A at 50 Hz on phase a, its neighbours close by. A
        // block with a flipped bit would have been refused by its CRC.
        EXPECT_NEAR(d.U1_rms, 230.0f, 0.5f) << n;
        EXPECT_NEAR(d.I1_rms, 5.0f, 0.05f) << n;
        EXPECT_NEAR(d.U1_Frequency, 50.0f, 0.01f) << n;
        EXPECT_NEAR(d.U2_rms, 230.0f, 5.0f) << n;
        EXPECT_NEAR(d.U3_rms, 230.0f, 5.0f) << n;
        // Byte for byte a block the simulator sent whole (not one it corrupted or dropped).
        char crc[16];
        std::snprintf(crc, sizeof crc, "%04X",
                      protocol::GetCRC(reinterpret_cast<const std::uint8_t*>(&d), protocol::kMeasurementBlockBytes));
        EXPECT_NE(sentWhole.find(crc), sentWhole.end()) << n;
    }
    fs::remove(log);
}
