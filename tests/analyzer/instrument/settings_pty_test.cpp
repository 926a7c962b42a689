// The settings command and the calibration window against the real instrument-sim
// over a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analyzer/MainForm.h"
#include "toolkit/RealTimeLoop.h"
#include "analyzer/instrument/Calibrate.h"
#include "analyzer/instrument/Unit_Instrument_Options.h"
#include "analyzer/instrument/UnlockValue.h"
#include "settings/IniFile.h"
#include "tests/ProgramRun.h"
#include "toolkit/ScriptedDialogs.h"

using test_support::RunProgram;
using test_support::SimulatorProcess;

namespace {

// Each search starts one character after the last match, so overlapping matches are counted too.
// The tests use it to count the simulator's log lines.
std::size_t Count(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(SettingsOverPty, NewRatioAndWiringAreAcknowledgedReadBackAndMeasured) {
    // sim.link is the pseudo-terminal path that every run gets as --port.
    SimulatorProcess sim({"--steady"});
    ASSERT_TRUE(sim.started);
    const std::string port = sim.link.string();

    // The output lists the fields as Field=value lines, so the searches include the newlines to
    // match whole lines. Wiring 1 is printed with its name, 3P3W.
    const auto set =
        RunProgram("power-analyzer", {"settings", "--port", port, "--set", "CT=100", "Wiring=1"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("\nCT=100\n"), std::string::npos) << set.out;
    EXPECT_NE(set.out.find("\nWiring=1 (3P3W)\n"), std::string::npos) << set.out;
    EXPECT_NE(set.out.find("\nPT=1\n"), std::string::npos)
        << set.out; // untouched fields keep their value
    const std::string log = sim.Log();
    EXPECT_EQ(Count(log, ": settings written"), 1u) << log;
    EXPECT_EQ(Count(log, ": settings read"), 2u) << log; // before the write, and the read-back

    // A second run of the program checks that the written settings now shape the measurement.
    const auto measured = RunProgram(
        "power-analyzer", {"measure", "--port", port, "--out", (sim.dir / "m.kqm3").string()});
    ASSERT_EQ(measured.status, 0) << measured.err;
    // 5 A on the secondary side through a ratio of 100; 3P3W measures on channels 1 and 3.
    double i1 = 0, i2 = -1;
    const auto at = measured.out.find("I1 ");
    ASSERT_NE(at, std::string::npos) << measured.out;
    std::istringstream(measured.out.substr(at + 3)) >> i1;
    std::istringstream(measured.out.substr(measured.out.find("I2 ") + 3)) >> i2;
    // 5 A × 100 = 500 A, with 10 A of tolerance.
    EXPECT_NEAR(i1, 500.0, 10.0) << measured.out;
    EXPECT_EQ(i2, 0.0) << measured.out;
}

// Each case must fail before anything is written: status 2 for a refused or malformed argument,
// status 1 when no instrument answers at address 9, and nothing on standard output either way.
TEST(SettingsOverPty, RefusedValuesAndASilentInstrument) {
    SimulatorProcess sim({"--steady"});
    ASSERT_TRUE(sim.started);
    const std::string port = sim.link.string();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *message; // on standard error
    } cases[] = {
        {{"--set", "External_CT_Delay=30.5"}, 2, "角差不能大于30度，数据无效!"},
        {{"--set", "AutoSentTime=300"}, 2, "AutoSentTime: \"300\""},
        {{"--set", "Wiring=4"}, 2, "Wiring: \"4\" is not one of 0 to 3"},
        {{"--set", "Mode=5"}, 2, "Mode is not written to the instrument"},
        {{"--set", "Nothing=1"}, 2, "unknown field \"Nothing\""},
        {{"--set"}, 2, "--set needs at least one Field=value"},
        {{"--address", "9"}, 1, "no settings reply from"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"settings", "--port", port};
        // Each case's arguments are added after the shared command and port.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = RunProgram("power-analyzer", args);
        EXPECT_EQ(r.status, c.status) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // This covers all the cases above: none of them may reach the write.
    EXPECT_EQ(Count(sim.Log(), ": settings written"), 0u) << sim.Log();
    EXPECT_EQ(RunProgram("power-analyzer", {"settings", "--help"}).status, 0);
}

TEST(SettingsOverPty, NoAcknowledgementWithinTwoSecondsFails) {
    // Every second reply is lost: the settings reply comes, the acknowledgement not.
    SimulatorProcess sim({"--steady", "--drop-every", "2"});
    ASSERT_TRUE(sim.started);
    const auto r =
        RunProgram("power-analyzer", {"settings", "--port", sim.link.string(), "--set", "CT=5"});
    // Status 1 matches the silent-instrument case, not the refused-argument status 2.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("no acknowledgement of the settings"), std::string::npos) << r.err;
    // The write went out exactly once, so the failure comes from the missing acknowledgement and
    // not from a refused write.
    EXPECT_EQ(Count(sim.Log(), ": settings written"), 1u);
}

TEST(CalibrationOverPty, ALockedInstrumentRefusesUntilUnlockedWithTheConfiguredValue) {
    // The simulator starts locked and unlocks only with 90, the same value that SysSet.ini gives
    // the calibration window.
    SimulatorProcess sim({"--steady", "--unlock-value", "90"});
    ASSERT_TRUE(sim.started);
    const std::filesystem::path ini = sim.dir / "SysSet.ini";
    std::ofstream(ini) << "[Calibration]\nUnlockValue=90\n";

    // A real-time loop is needed because the simulator answers over a real pseudo-terminal.
    toolkit::RealTimeLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState state;
    analyzer::TForm1 form(state, loop, dialogs);
    analyzer::instrument::TFrame_Instrument_Options frame(
        {state.Instrument_SetData, state.dString, form.Link, form.Comm1, loop, dialogs,
         form.sStatusBar1, form.sComboBox3, form.sComboBox4});
    analyzer::instrument::TForm2 calibration(
        {form.Form2, form.Link, form.Comm1, state.Sampling_Data, dialogs,
         [&ini] { return analyzer::instrument::ReadUnlockValue(settings::IniFile(ini.string())); },
         frame.sButton3, frame.sButton2, form.SpeedButton(6), form.SpeedButton(4),
         form.SpeedButton(8)});
    const std::string path = sim.link.string();
    // Every port number resolves to the pseudo-terminal.
    form.Comm1.SetPathResolver([path](int) { return path; });
    form.Comm1.SetBaudRate(serial::TBaudRate::br115200);
    // Runs the program's events until the simulator's log says it heard the request.
    const auto settle = [&](const std::string &text) {
        const auto heard = [&] { return sim.Log().find(text) != std::string::npos; };
        for (int i = 0; i < 1000 && !heard(); ++i)
            loop.wait(20);
        return heard();
    };

    calibration.Button13.click(); // opens the port and writes 220.05 V
    ASSERT_TRUE(settle("calibration register 7100 write refused")) << sim.Log();
    // Exactly one refusal shows that the locked write was not retried.
    EXPECT_EQ(Count(sim.Log(), "calibration register 7100 write refused: calibration locked"), 1u)
        << sim.Log();

    // The unlock click sends the configured 90; after it, the same preset button's write is
    // accepted once, and no dialog appears at any point.
    calibration.Button4.click();
    ASSERT_TRUE(settle("calibration unlocked")) << sim.Log();
    calibration.Button13.click();
    ASSERT_TRUE(settle("calibration register 7100 written")) << sim.Log();
    const std::string log = sim.Log();
    EXPECT_EQ(Count(log, "calibration unlocked"), 1u) << log;
    EXPECT_EQ(Count(log, "calibration register 7100 written"), 1u) << log;
    EXPECT_TRUE(dialogs.messages.empty());
    // The port is closed before the simulator is torn down.
    form.Comm1.SetPortOpen(false);
}
