// The port search against the real instrument-sim, registered as the instrument's
// USB serial port COM7 on a pseudo-terminal.
#include <gtest/gtest.h>

#include "tests/ProgramDir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "toolkit/RealTimeLoop.h"
#include "serial/PortRegistry.h"
#include "tests/analyzer/options/OptionsFixture.h"

// The test's own environment is passed to each spawned program. Variables set earlier with setenv,
// such as XDG_RUNTIME_DIR and QT_QPA_PLATFORM, therefore reach the child.
extern char** environ;

using namespace options_test;

namespace {

using Clock = std::chrono::steady_clock;

using test_support::BinDir;

// A program running for the length of a test, its output in a file.
class Process {
public:
    // Takes the arguments by value because argv needs non-const `char*` pointers into strings that
    // stay alive until posix_spawn returns.
    Process(std::vector<std::string> args, const fs::path& out)
    {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // In the child, stdout is opened on the output file, truncating it, and then stderr is
        // duplicated from it. The open must come first so the dup2 copies the file descriptor.
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        // posix_spawn does not search PATH, so `argv[0]` must be a usable path, which BinDir
        // provides. `started` is true only when the spawn returned 0.
        started = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&files);
    }
    // Sends SIGTERM and then blocks in waitpid until the child has exited, so each test ends with
    // its program reaped. A failed spawn is skipped.
    ~Process()
    {
        if (started) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started = false;

private:
    pid_t pid_ = -1;
};

// Polls `done` until the deadline. Between polls it runs `step` if given, such as driving an event
// loop for 20 ms, and otherwise sleeps 20 ms. One last check after the deadline lets a condition
// met during the final step still count.
bool WaitWhileStepping(const std::function<bool()>& done, double seconds, const std::function<void()>& step = {})
{
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        if (done())
            return true;
        if (step)
            step();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// instrument-sim registered as COM7 in a private port registry of this test.
struct RegisteredSimulator {
    TempDir dir;
    fs::path log = dir.path / "sim.log";
    std::unique_ptr<Process> sim;

    explicit RegisteredSimulator(const std::vector<std::string>& extra = {})
    {
        // Sets the variable in this process with overwrite on, so both the child and this test's
        // own registry lookups use the temporary folder.
        setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
        std::vector<std::string> args{(BinDir() / "instrument-sim").string(), "--register", "7", "--link",
                                      (dir.path / "instrument").string(), "--steady", "--log", log.string()};
        // Extra options go after the fixed ones, as in the unplug test.
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<Process>(args, dir.path / "sim.out");
    }
    bool ready()
    {
        // Ready means the spawn succeeded and the registry lists at least one port within 5 s.
        // Without a step, it checks every 20 ms.
        return sim->started && WaitWhileStepping([&] { return !serial::RegisteredPorts(serial::PortRegistryDirectory()).empty(); }, 5);
    }
    // Rereads the whole log on each call, so it can be polled while the simulator is still
    // writing.
    bool logged(const std::string& note) const { return ReadFile(log).find(note) != std::string::npos; }
};

} // namespace

TEST(DiscoveryEndToEnd, TheFormFindsOpensAndMeasuresOnTheRegisteredInstrument)
{
    RegisteredSimulator sim;
    // On failure, prints what the simulator wrote to stdout and stderr.
    ASSERT_TRUE(sim.ready()) << ReadFile(sim.dir.path / "sim.out");

    TempDir program;
    WriteFile(program.path / "SysSet.ini", ReadFile(SourceDir() / "SysSet.ini"));
    {
        settings::IniFile ini((program.path / "SysSet.ini").string());
        ini.WriteInteger("CommPort", "Port", 7);
        ini.WriteInteger("Language", "Language", 2);
    }
    toolkit::RealTimeLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState state;
    analyzer::TForm1 form(state, loop, dialogs);
    analyzer::AnalyzerSettings options(
        form, {(program.path / "SysSet.ini").string(), {}, (SourceDir() / "Language").string()}, nullptr);
    // The system ports must be added to the port map before FormCreate runs the port search.
    ASSERT_TRUE(options.AddSystemPortOverrides());

    form.FormCreate();
    auto& o = options.Frame_Options;
    // gtest evaluates the streamed text only when the assertion fails, so `messages[0]` is read
    // only when a message exists.
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text;
    const auto& items = o.sRadioGroup1.items();
    ASSERT_GE(o.sRadioGroup1.itemIndex(), 0);
    EXPECT_EQ(items[o.sRadioGroup1.itemIndex()], "COM7         USB instrument  ");
    EXPECT_EQ(state.CommPortType, 1);
    EXPECT_TRUE(form.Comm1.PortOpen());
    EXPECT_EQ(form.sComboBox1.items(), (std::vector<std::string>{"400bps", "800bps", "1600bps"}));
    // The real-time loop must be driven between polls, or the form's timers and serial reads never
    // run.
    EXPECT_TRUE(WaitWhileStepping([&] { return sim.logged("settings read"); }, 5, [&] { loop.wait(20); }));
    EXPECT_TRUE(sim.logged("keep-alive"));

    // Continuous measurement: measurement blocks arrive and are taken.
    const protocol::SamplingDataType before = state.Sampling_Data;
    form.SpeedButton(4).click();
    EXPECT_TRUE(WaitWhileStepping([&] { return form.sStatusBar1.panelText(3) == state.dString[14]; }, 10,
                        [&] { loop.wait(20); }));
    EXPECT_NE(std::memcmp(&before, &state.Sampling_Data, 6472), 0);
    form.SpeedButton(8).click();
}

// The form as the program sets it up, on COM7 with the instrument's rate.
struct RegisteredForm {
    TempDir program;
    toolkit::RealTimeLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState state;
    analyzer::TForm1 form{state, loop, dialogs};
    std::unique_ptr<analyzer::AnalyzerSettings> options;

    RegisteredForm()
    {
        WriteFile(program.path / "SysSet.ini", ReadFile(SourceDir() / "SysSet.ini"));
        {
            settings::IniFile ini((program.path / "SysSet.ini").string());
            ini.WriteInteger("CommPort", "Port", 7);
            ini.WriteInteger("Language", "Language", 2);
        }
        options = std::make_unique<analyzer::AnalyzerSettings>(
            form, settings::Locations{(program.path / "SysSet.ini").string(), {}, (SourceDir() / "Language").string()},
            nullptr);
    }
    // Runs the real-time loop for 20 ms between polls, so the form keeps working while the test
    // waits.
    bool waitFor(const std::function<bool()>& done, double seconds)
    {
        return WaitWhileStepping(done, seconds, [&] { loop.wait(20); });
    }
};

// A USB unplug in the middle of a continuous measurement: the analyzer shows that the
// device is gone, then that it is back, and goes on measuring by itself.
TEST(DiscoveryEndToEnd, ContinuousMeasurementSurvivesAnUnplug)
{
    RegisteredSimulator sim({"--unplug-after", "4", "--unplug-for", "2"});
    ASSERT_TRUE(sim.ready()) << ReadFile(sim.dir.path / "sim.out");
    RegisteredForm f;
    ASSERT_TRUE(f.options->AddSystemPortOverrides());
    f.form.FormCreate();
    ASSERT_EQ(f.state.CommPortType, 1);
    f.form.SpeedButton(4).click();
    auto panel0 = [&] { return f.form.sStatusBar1.panelText(0); };
    // Panel 0 must show `dString[29]` and then `dString[30]`, in that order, each within 10 s. A
    // failure prints the panel's text.
    ASSERT_TRUE(f.waitFor([&] { return panel0() == f.state.dString[29]; }, 10)) << panel0();
    ASSERT_TRUE(f.waitFor([&] { return panel0() == f.state.dString[30]; }, 10)) << panel0();
    // Snapshot taken once the device is back. Any change to TestTime within 5 s shows a new block
    // was measured without the test pressing anything.
    const double back = f.state.Sampling_Data.TestTime;
    EXPECT_TRUE(f.waitFor([&] { return f.state.Sampling_Data.TestTime != back; }, 5))
        << "no measurement after the device came back";
    f.form.SpeedButton(8).click();
}

TEST(DiscoveryEndToEnd, TheProgramStartedHeadlessSearchesAndOpensTheInstrumentsPort)
{
    RegisteredSimulator sim;
    ASSERT_TRUE(sim.ready()) << ReadFile(sim.dir.path / "sim.out");
    // Set before the spawn so the child inherits it and can run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Process analyzer({(BinDir() / "power-analyzer").string(), "--port", "7"}, sim.dir.path / "analyzer.out");
    ASSERT_TRUE(analyzer.started);
    // The keep-alive goes out only on the instrument's USB port, then the settings read.
    EXPECT_TRUE(WaitWhileStepping([&] { return sim.logged("keep-alive") && sim.logged("settings read"); }, 15))
        << ReadFile(sim.log) << ReadFile(sim.dir.path / "analyzer.out");
}
