// The headless commands of both programs find a port the way the windows do: the
// simulator registered as COM7 in this test's own port registry (XDG_RUNTIME_DIR points
// at a scratch folder, so the user's registry is never read or written) is opened by
// its COM number, and the analyzer's USB supervision opens it again when it comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "serial/PortRegistry.h"
#include "tests/ProgramRun.h"
#include "tests/TestPaths.h"

namespace fs = std::filesystem;
using test_support::RunProgram;
using test_support::StatisticOf;

namespace {

// Polls `done` until it holds or `seconds` (a bound for a failure, not a pace) pass.
bool WaitFor(const std::function<bool()>& done, int seconds = 60)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A program run in the background, its output in files; stopped by SIGTERM at the end
// unless stopped before.
class Background {
public:
    Background(const std::string& program, std::vector<std::string> args, const fs::path& out, const fs::path& err)
    {
        args.insert(args.begin(), (test_support::BinDir() / program).string());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        started = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Background()
    {
        if (started && status < 0)
            Stop(SIGTERM);
    }
    int Stop(int signal)
    {
        kill(pid_, signal);
        int s = 0;
        waitpid(pid_, &s, 0);
        status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        return status;
    }
    bool started = false;
    int status = -1;

private:
    pid_t pid_ = 0;
};

// A scratch folder that is this test's XDG_RUNTIME_DIR, and so holds its port registry.
class PrivateRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "pa-registry-XXXXXX").string();
        runtime_ = mkdtemp(templ.data());
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        unsetenv("PA_PORT_MAP");
    }
    void TearDown() override { fs::remove_all(runtime_); }

    // instrument-sim on the link `instrument` of the scratch folder, registered as COM7,
    // once its registration is in place. Stopping it removes link and registration.
    std::unique_ptr<Background> RegisteredSimulator(std::vector<std::string> options)
    {
        options.insert(options.begin(), {"--link", (runtime_ / "instrument").string(), "--register", "7"});
        auto sim = std::make_unique<Background>("instrument-sim", options, runtime_ / "sim.out", runtime_ / "sim.err");
        EXPECT_TRUE(sim->started);
        EXPECT_TRUE(WaitFor([] { return !serial::RegisteredPorts(serial::PortRegistryDirectory()).empty(); }))
            << ReadAll(runtime_ / "sim.err");
        return sim;
    }

    fs::path runtime_;
};

} // namespace

TEST_F(PrivateRegistry, EveryCommandOpensTheRegisteredCom7)
{
    struct Case {
        const char* program;
        std::vector<std::string> simOptions;
        std::vector<std::string> args;
        const char* printed; // on stdout
        const char* written; // a file the command makes in the scratch folder; empty: none
    };
    const std::string settings = (fs::path(testpaths::SourceDir()) / "recorder/data/demo-SysSet.ini").string();
    const fs::path dir = runtime_;
    const Case cases[] = {
        {"power-analyzer", {"--steady"}, {"measure", "--port", "7", "--count", "1", "--out", dir / "m-{n}.kqm3"},
         "1  U1 ", "m-1.kqm3"},
        {"power-analyzer", {"--steady"}, {"settings", "--port", "COM7"}, "CT=", ""},
        {"power-analyzer", {"--steady", "--fast-recording"},
         {"record", "--port", "7", "--points", "8", "--seconds", "5", "--out", dir / "r.kqr3"}, "r.kqr3", "r.kqr3"},
        {"modbus-recorder", {"--bus", "--baud", "115200"},
         {"record", "--port", "COM7", "--baud", "115200", "--settings", settings, "--samples", "2", "--out",
          dir / "b.kqb"},
         "b.kqb", "b.kqb"},
    };
    for (const Case& c : cases) {
        const auto sim = RegisteredSimulator(c.simOptions);
        const auto run = RunProgram(c.program, c.args);
        EXPECT_EQ(run.status, 0) << c.program << " " << c.args[0] << "\n" << run.err;
        EXPECT_NE(run.out.find(c.printed), std::string::npos) << c.program << " " << c.args[0] << "\n" << run.out;
        if (*c.written) {
            EXPECT_TRUE(fs::is_regular_file(dir / c.written)) << c.written;
        }
    }
}

// The device goes away and comes back as a new pseudo-terminal behind the registered
// link: the USB supervision of the measure command opens COM7 again and measuring goes on.
TEST_F(PrivateRegistry, MeasureOnTheRegisteredUsbPortReconnectsWhenTheDeviceComesBack)
{
    auto sim = RegisteredSimulator({"--steady"});
    const fs::path out = runtime_ / "measure.out", err = runtime_ / "measure.err";
    const auto file = [this](int n) { return runtime_ / ("m-" + std::to_string(n) + ".kqm3"); };
    Background measure("power-analyzer",
                       {"measure", "--port", "7", "--count", "1000000", "--stats", "--out",
                        (runtime_ / "m-{n}.kqm3").string()},
                       out, err);
    ASSERT_TRUE(measure.started);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(file(1)); })) << ReadAll(err);

    sim.reset(); // unplugged: the link and the registration go; then back on the same link
    int taken = 1;
    while (fs::exists(file(taken + 1)))
        ++taken;
    sim = RegisteredSimulator({"--steady"});
    // A reply already under way when the device went may still make one file.
    EXPECT_TRUE(WaitFor([&] { return fs::exists(file(taken + 2)); })) << ReadAll(err);

    EXPECT_EQ(measure.Stop(SIGINT), 0) << ReadAll(err);
    const std::string stats = "\n" + ReadAll(out);
    EXPECT_GE(StatisticOf(stats, "Reconnects"), 1) << stats;
}
