// The headless record command: its arguments, its run on a virtual clock, and the
// program's command line.
#include <gtest/gtest.h>

#include <sstream>

#include "RecorderFixture.h"
#include "recorder/CommandLine.h"
#include "recorder/RecordCommand.h"
#include "tests/ProgramDir.h"

using namespace recorder_test;

// Each list must be refused with a non-empty error: only --out, only --port, both --samples and
// --seconds, a baud of 12345, zero samples, negative seconds, an unknown option, and --port with
// no value after it.
TEST(RecordCommand, WrongArgumentsAreRefused)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--out", "a.kqb"},
        {"--port", "7"},
        {"--port", "7", "--out", "a", "--samples", "5", "--seconds", "2"},
        {"--port", "7", "--out", "a", "--baud", "12345"},
        {"--port", "7", "--out", "a", "--samples", "0"},
        {"--port", "7", "--out", "a", "--seconds", "-1"},
        {"--port", "7", "--out", "a", "--colour", "red"},
        {"--port"},
    };
    for (const auto& args : bad) {
        recorder::RecordOptions o;
        std::string error;
        // The last argument labels the failing case, since it is the one that differs most between
        // lists.
        EXPECT_FALSE(recorder::ParseRecordOptions(args, o, error)) << args.back();
        EXPECT_FALSE(error.empty());
    }
    recorder::RecordOptions o;
    std::string error;
    // A complete list parses, and the numbers are taken from text: "115200" for the baud, and
    // "1.5" as a fractional count of seconds.
    ASSERT_TRUE(recorder::ParseRecordOptions({"--port", "COM7", "--out", "x", "--baud", "115200", "--seconds", "1.5"},
                                             o, error));
    EXPECT_EQ(*o.baud, 115200);
    EXPECT_EQ(*o.seconds, 1.5);
}

namespace {

// The command on a virtual clock against the fixture's fixed-value bus.
struct CommandRun {
    RecorderFixture f;
    // The flag the command polls to stop early; it has the type a signal handler would set, and
    // here the eachWait callback sets it instead.
    volatile std::sig_atomic_t stop = 0;
    // The command's standard output and error are captured, so tests can read the file path it
    // prints and the words of its failures.
    std::ostringstream out, err;
    explicit CommandRun(const std::string& settings) : f(settings)
    {
        // The command reads its settings from a file (run() points settingsFile here), so the
        // fixture's settings are written out as well as loaded.
        WriteText(f.dir / "run.ini", settings);
        f.form().Comm1.SetPortOpen(false); // the command opens the line itself
    }
    // eachWait runs after every virtual wait, so a test can act at an exact wait count, for
    // example stop the bus at the 200th wait.
    int run(recorder::RecordOptions o, std::function<void()> eachWait = {})
    {
        o.settingsFile = f.dir / "run.ini";
        // The environment holds the fixture's loop, a wait that advances the virtual clock by ms
        // instead of sleeping, a factory giving a memory device over the fixture's line, and a
        // port lookup that always returns one fixed path.
        recorder::RecordEnvironment env{f.loop,
                                        [&](int ms) {
                                            f.loop.advance(ms);
                                            if (eachWait)
                                                eachWait();
                                        },
                                        [l = f.line] { return std::make_unique<serial::MemoryDevice>(l); },
                                        [](int) { return std::string("/dev/null-line"); },
                                        "", "", f.dir.path.string(), &stop, false};
        // The return value is the command's exit code: 0 on success, 1 on a failure, 2 on a
        // refusal.
        return recorder::RunRecord(o, env, out, err);
    }
};

} // namespace

TEST(RecordCommand, RecordsTheSamplesAskedForAndStopsCleanlyWhenSignalled)
{
    {
        CommandRun r(Settings("AC", 1, 0, 2));
        recorder::RecordOptions o;
        o.port = "COM3";
        o.out = r.f.dir / "n";
        // Twelve samples are asked for, so the record file should hold sample indices 0 to 11.
        o.samples = 12;
        ASSERT_EQ(r.run(o), 0) << r.err.str();
        // ".kqb" is appended to the name "n", and the full path is printed on its own line.
        EXPECT_EQ(r.out.str(), r.f.dir / "n.kqb\n");
        recorder::RecorderState s;
        recorder::InitializeRecorder(s, 5000);
        recorder::ReadRecordFile(r.f.dir / "n.kqb", s.OpenControl);
        // LastIndex is the count minus one: 12 samples give 11.
        EXPECT_EQ(s.OpenControl.LastIndex, 11);
        // Recording began once every channel had answered: no sample holds a value never read.
        EXPECT_EQ(s.OpenControl.Values[2][0], sim::FixedBusValue(3, 2));
        // The same name again is refused, the file kept.
        EXPECT_EQ(r.run(o), 2);
    }
    {
        CommandRun r(Settings("A", 1, 0, 4));
        recorder::RecordOptions o;
        o.port = "/dev/whatever";
        o.out = r.f.dir / "sig.kqb";
        int waits = 0;
        // The stop flag is raised at the 400th wait; an interrupted run still exits 0.
        ASSERT_EQ(r.run(o, [&] { if (++waits == 400) r.stop = 1; }), 0) << r.err.str();
        const std::string err = r.err.str();
        const auto at = err.find("interrupted; ");
        ASSERT_NE(at, std::string::npos) << err;
        // "interrupted; " is 13 characters long, so the text after it starts with the sample
        // count, which stoi reads from its leading digits.
        const int taken = std::stoi(err.substr(at + 13));
        EXPECT_GT(taken, 10);
        recorder::RecorderState s;
        recorder::InitializeRecorder(s, 5000);
        recorder::ReadRecordFile(r.f.dir / "sig.kqb", s.OpenControl);
        // The file holds exactly as many samples as the message reports.
        EXPECT_EQ(s.OpenControl.LastIndex, taken - 1);
    }
}

TEST(RecordCommand, FailuresGiveExitOne)
{
    {
        CommandRun r(Settings("A"));
        // The bus gives no replies, so the command fails before recording starts.
        r.f.answering = false;
        recorder::RecordOptions o;
        // A bare number is accepted as the port.
        o.port = "3";
        o.out = r.f.dir / "silent.kqb";
        EXPECT_EQ(r.run(o), 1);
        EXPECT_NE(r.err.str().find("no reply from the slaves"), std::string::npos);
    }
    {
        // The record file cannot be made.
        CommandRun r(Settings("A"));
        recorder::RecordOptions o;
        o.port = "3";
        // The folders in this path do not exist, so the record file cannot be created.
        o.out = r.f.dir / "no/such/folder/x.kqb";
        EXPECT_EQ(r.run(o), 1);
        EXPECT_NE(r.err.str().find("Cannot create"), std::string::npos) << r.err.str();
    }
    {
        // The link fails while recording: the recording stops, the file keeps its samples.
        CommandRun r(Settings("A", 1, 0, 4));
        recorder::RecordOptions o;
        o.port = "3";
        o.out = r.f.dir / "lost.kqb";
        int waits = 0;
        // The bus stops answering at the 200th wait, after recording has begun.
        EXPECT_EQ(r.run(o, [&] { if (++waits == 200) r.f.answering = false; }), 1);
        EXPECT_NE(r.err.str().find("Communication failure, recording stop!"), std::string::npos) << r.err.str();
        recorder::RecorderState s;
        recorder::InitializeRecorder(s, 5000);
        recorder::ReadRecordFile(r.f.dir / "lost.kqb", s.OpenControl);
        // The samples taken before the failure are kept in the file.
        EXPECT_GT(s.OpenControl.LastIndex, 5);
    }
}

// The built program is run through the shell with each argument line. Its exit code and output are
// checked, with stdout and stderr searched together because a message may go to either.
TEST(RecorderProgram, CommandLine)
{
    struct Case {
        const char* args;
        int code;
        const char* says; // on stdout or stderr
    };
    const Case cases[] = {
        {"--help", 0, "modbus-recorder record --port PORT"},
        {"--version", 0, "modbus-recorder "},
        {"record --help", 0, "--samples N"},
        {"record", 2, "--port is needed"},
        {"export --help", 0, "modbus-recorder export FILE.kqb --out FILE.csv"},
        {"export x.kqb", 2, "--out FILE.csv is required"},
        {"--frobnicate", 2, "unknown option"},
        {"measure", 2, "modbus-recorder: unknown command \"measure\""},
        {"recrod --port 7", 2, "modbus-recorder: unknown command \"recrod\""},
    };
    const std::string program = (test_support::BinDir() / "modbus-recorder").string();
    for (const Case& c : cases) {
        TempDir dir;
        // Both streams are redirected into files in a temporary folder, one for each case.
        const std::string cmd = program + " " + c.args + " > " + (dir / "out") + " 2> " + (dir / "err");
        const int status = std::system(cmd.c_str());
        // std::system returns a wait status, and WEXITSTATUS takes the program's exit code from
        // it.
        EXPECT_EQ(WEXITSTATUS(status), c.code) << c.args;
        std::string all;
        for (const char* name : {"out", "err"}) {
            std::ifstream in(dir / name);
            // Each captured file is read whole and appended, stdout first.
            all += std::string(std::istreambuf_iterator<char>(in), {});
        }
        EXPECT_NE(all.find(c.says), std::string::npos) << c.args << ": " << all;
    }
}

// The first argument is a command, or else a file that exists: an existing file of any
// kind goes to the window (which says when it does not open it); anything else is refused
// and never opens the window. The same rule as the analyzer's.
TEST(RecorderProgram, AnArgumentIsACommandOrAnExistingFile)
{
    TempDir dir;
    // The space in the name and the upper-case extension must not change how the argument is
    // treated.
    const std::string b = dir / "run 1.KQB", notes = dir / "notes.txt", missing = dir / "missing.kqb";
    // Only b and notes are created, so missing really is absent.
    for (const std::string& file : {b, notes})
        std::ofstream(file) << "x";
    using A = recorder::CommandLine::Action;
    struct Case {
        std::vector<std::string> args;
        A action;
        std::string fileOrError; // the window's file, or words of the error
    } cases[] = {
        {{"log", "--port", "7"}, A::Error, "unknown command \"log\""},
        {{"measure"}, A::Error, "unknown command \"measure\""},
        {{missing}, A::Error, "unknown command \"" + missing + "\""},
        {{"record", "--port", "7"}, A::Record, ""},
        {{b}, A::RunWindow, b},
        {{notes}, A::RunWindow, notes},
        {{"--settings", "x.ini", b}, A::RunWindow, b},
        {{"-style", "Fusion", b}, A::RunWindow, b},
        {{"--settings", "x.ini", "missing.kqb"}, A::Error, "no file \"missing.kqb\""},
        {{b, notes}, A::Error, "one file at a time"},
        {{"--frobnicate"}, A::Error, "unknown option \"--frobnicate\""},
    };
    for (const Case& c : cases) {
        const auto cl = recorder::ParseCommandLine(c.args);
        EXPECT_EQ(cl.action, c.action) << testing::PrintToString(c.args) << ": " << cl.error;
        // The file is checked only for RunWindow cases and the error words only for Error cases;
        // for Record, only the action is checked.
        if (c.action == A::RunWindow) {
            EXPECT_EQ(cl.file, c.fileOrError) << testing::PrintToString(c.args);
        }
        if (c.action == A::Error) {
            EXPECT_NE(cl.error.find(c.fileOrError), std::string::npos) << testing::PrintToString(c.args) << ": " << cl.error;
        }
    }
    // A --settings value is kept even when a file follows it.
    EXPECT_EQ(recorder::ParseCommandLine({"--settings", "x.ini", b}).settingsFile, "x.ini");
}
