// The program's own command line: each headless command reaches its code and
// reports failures through its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "files/CsvExport.h"
#include "protocol/RecordingRecords.h"
#include "protocol/SamplingData.h"
#include "settings/IniFile.h"
#include "tests/ProgramDir.h"
#include "tests/ProgramRun.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string out;
};

// Runs power-analyzer (built beside this test) with the arguments; standard error
// joins standard output.
Result RunProgram(const std::string& args)
{
    const fs::path exe = test_support::BinDir() / "power-analyzer";
    // QT_QPA_PLATFORM=offscreen lets the commands that draw through Qt run without a display. Only
    // the program path is single-quoted here, so each caller quotes its own file paths inside
    // args, and 2>&1 puts error messages into the text the cases search.
    const std::string command = "QT_QPA_PLATFORM=offscreen '" + exe.string() + "' " + args + " 2>&1";
    // Status -1 is what the caller sees when the shell cannot be started, so a failed popen fails
    // every status check instead of passing silently.
    Result r{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 4096> buffer{};
    size_t n;
    // Reads until fread returns 0 at end of stream and appends each chunk by its byte count, so
    // output of any length is kept whole.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code; WEXITSTATUS pulls out the code, and a child
    // killed by a signal is reported as -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Standard output of a shell command.
std::string Output(const std::string& command)
{
    // Unlike RunProgram this keeps only the text and drops the exit status; callers that need the
    // status echo it into the output themselves.
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

// Local date in the same YYYY-MM-DD form the report prints and --date takes; ten characters plus
// the terminator fit the 16-byte buffer.
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
    return text;
}

// Pixels of exactly the colour (r, g, b) in the pages of a PDF drawn at 100 dpi.
long PixelsOfColour(const fs::path& pdf, int r, int g, int b)
{
    // pdftoppm writes one page-N.ppm per page beside the PDF, using "page" as the name prefix.
    const fs::path prefix = pdf.parent_path() / "page";
    // A failed conversion returns -1, so a check for a count above zero fails rather than reading
    // stale images.
    if (std::system(("pdftoppm -r 100 '" + pdf.string() + "' '" + prefix.string() + "'").c_str()) != 0)
        return -1;
    long count = 0;
    // Counts every .ppm in the PDF's folder and removes each after reading, so a later call on the
    // same folder does not count these pages again.
    for (const auto& e : fs::directory_iterator(pdf.parent_path())) {
        if (e.path().extension() != ".ppm")
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string magic;
        int width = 0, height = 0, maxValue = 0;
        in >> magic >> width >> height >> maxValue;
        in.get();
        // Pixels are read as three bytes each, red, green and blue, in that order.
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
        in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
        // The i + 2 bound keeps a short read from indexing past a trailing partial pixel.
        for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
            count += pixels[i] == r && pixels[i + 1] == g && pixels[i + 2] == b;
        fs::remove(e.path());
    }
    return count;
}

} // namespace

TEST(CommandLine, EachCommandRunsAndReportsFailure)
{
    // The folder name carries the process id, so concurrent runs of the test do not share files.
    const fs::path dir = fs::temp_directory_path() / ("cli-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "m.kqm3";
    // Zero-initialised, then N 256 with gain 1; the 512 U1 samples alternate +100 and -100 from
    // one sample to the next.
    protocol::SamplingDataType m{};
    m.N = 256;
    m.U1Gene = 1.0f;
    for (int i = 0; i < 512; ++i)
        m.u1_Sampling[i] = static_cast<std::int16_t>(i % 2 ? 100 : -100);
    // The struct's raw bytes are the .kqm3 file the commands read.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(&m), sizeof m);
    // This path is never created, so every command given it must fail with status 1 and name the
    // file.
    const std::string missing = (dir / "missing.kqm3").string();
    const fs::path record = dir / "r.kqr3";
    {
        auto r = std::make_unique<protocol::RecordFileType>();
        // 4096 recorded samples at 1/800 s; the loop below makes a square wave of period 16: eight
        // samples at +100, then eight at -100.
        r->RecordData.Total_Record_quantity = 4096;
        r->RecordData.Sampling_Rate = 1.0f / 800;
        r->RecordData.Display_Number = 64;
        r->RecordData.U1Gene = 1.0f;
        for (int i = 0; i < 4096; ++i)
            r->RecordData.U1_Sampling[i] = static_cast<std::int16_t>(i % 16 < 8 ? 100 : -100);
        std::ofstream(record, std::ios::binary).write(reinterpret_cast<const char*>(r.get()), sizeof *r);
    }
    // The quoted PNG path is reused by the three render cases for the record file; only the first
    // succeeds and writes it.
    const std::string png = "'" + (dir / "r.png").string() + "'";

    // Status 0 is success, 1 a failure at run time (missing input, unwritable output), 2 a usage
    // error. An empty expected text always matches, because find("") returns 0.
    struct Case {
        std::string args;
        int status;
        std::string expected;  // found in the output
    } cases[] = {
        {"--version", 0, "power-analyzer "},
        {"--help", 0, "power-analyzer measure --port PORT"},
        {"harmonics '" + file.string() + "'", 0, "input,n,rms,percent\nU1,0,"},
        {"harmonics '" + missing + "'", 1, "missing.kqm3"},
        {"render '" + missing + "' --out '" + (dir / "x.png").string() + "'", 1, "missing.kqm3"},
        {"render '" + file.string() + "' --out '" + (dir / "x.png").string() + "'", 0, ""},
        {"export '" + file.string() + "' --out '" + (dir / "x.csv").string() + "'", 0, ""},
        {"export '" + missing + "' --out '" + (dir / "y.csv").string() + "'", 1, "missing.kqm3"},
        {"export '" + file.string() + "' --out '" + (dir / "no" / "y.csv").string() + "'", 1, "Cannot create"},
        {"export '" + file.string() + "'", 2, "--out"},
        {"export '" + record.string() + "' --out '" + (dir / "r.csv").string() + "'", 0, ""},
        {"export '" + (dir / "x.png").string() + "' --out '" + (dir / "z.csv").string() + "'", 2, ".kqr3"},
        {"export --help", 0, "usage: power-analyzer export"},
        {"report '" + file.string() + "' --out '" + (dir / "x.pdf").string() + "' --landscape --page-size Letter --project P",
         0, ""},
        {"report '" + record.string() + "' --out '" + (dir / "r.pdf").string() + "'", 0, ""},
        {"report '" + missing + "' --out '" + (dir / "y.pdf").string() + "'", 1, "missing.kqm3"},
        {"report '" + file.string() + "' --out '" + (dir / "no" / "y.pdf").string() + "'", 1, "Cannot create"},
        {"report '" + file.string() + "' --out x.pdf --page-size A3", 2, "--page-size"},
        {"report '" + file.string() + "'", 2, "--out"},
        {"report --help", 0, "usage: power-analyzer report"},
        {"measure", 2, "--port"},
        {"log --help", 0, "power-analyzer log --port PORT"},
        {"log --port 7 --out x.csv", 2, "--interval is needed"},
        {"render '" + record.string() + "' --out " + png + " --start 1000 --zoom 512", 0, ""},
        {"render '" + record.string() + "' --out " + png + " --zoom 100", 2, "--zoom"},
        {"render '" + record.string() + "' --out " + png + " --phase", 2, "--phase"},
        {"record --help", 0, "--seconds 5|10|30|60|120"},
        {"record --port 7", 2, "--out"},
        {"record --port 7 --points 12 --out x.kqr3", 2, "--points"},
        {"record --port '" + (dir / "no-such-port").string() + "' --out x.kqr3", 1, "cannot open"},
        {"--baud fast", 2, "--baud"},
        // A mistyped command is refused; it never opens the window.
        {"lgo --port 7", 2, "power-analyzer: unknown command \"lgo\""},
        {"recrod", 2, "power-analyzer: unknown command \"recrod\""},
        {"--frobnicate", 2, "power-analyzer: unknown option \"--frobnicate\""},
    };
    // Each case starts a fresh process, and a failure prints the arguments and the full output.
    for (const auto& c : cases) {
        const Result r = RunProgram(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args << "\n" << r.out;
    }
    // x.png comes from the render case for the measurement file.
    EXPECT_GT(fs::file_size(dir / "x.png"), 1000u);
    // The export writes what the Measure page's CSV button writes.
    files::WriteMeasurementCsv((dir / "button.csv").string(), m);
    std::ifstream a(dir / "x.csv", std::ios::binary), b(dir / "button.csv", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
    EXPECT_GT(fs::file_size(dir / "x.pdf"), 10000u);
    EXPECT_GT(fs::file_size(dir / "r.pdf"), 5000u);
    std::ifstream recordCsv(dir / "r.csv", std::ios::binary);
    const std::string recordText(std::istreambuf_iterator<char>(recordCsv), {});
    // 4097 line ends: one header line plus one row per recorded sample.
    EXPECT_EQ(std::count(recordText.begin(), recordText.end(), '\n'), 4097);
    // Row 8 is the first sample of the -100 half (8 % 16 = 8); rows end in CRLF and the unused
    // channels are empty or 0.
    EXPECT_NE(recordText.find("\r\n8,-100,,0,,0,,0,,0,,0,\r\n"), std::string::npos);
    EXPECT_GT(fs::file_size(dir / "r.png"), 1000u);
    fs::remove_all(dir);
}

// The report's footer and view colours come from the saved settings, the date is today's,
// and each option replaces its part. The program runs as a copy in a folder of its own, so
// that the settings beside it are the test's (and neither the user's nor the build's).
TEST(ReportCommand, SavedSettingsTodayAndTheOptionsReachThePdf)
{
    // The checks below need pdftotext, pdfinfo and pdftoppm, so the test is skipped when any of
    // them is absent.
    if (std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null && "
                    "command -v pdftoppm >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils are not installed";
    const fs::path dir = fs::temp_directory_path() / ("report-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path exe = dir / "power-analyzer";
    // The program and its SysSet.ini are copied into the test's own folder, so the settings it
    // finds beside itself are the ones written here.
    fs::copy_file(test_support::BinDir() / "power-analyzer", exe);
    fs::copy_file(test_support::BinDir() / "SysSet.ini", dir / "SysSet.ini");
    {
        settings::IniFile ini((dir / "SysSet.ini").string());
        ini.WriteString("Print", "Project", "Saved project 变电站");
        ini.WriteString("Print", "Organization", "Saved organization");
        ini.WriteString("Print", "Operator", "Saved operator");
        // 0x00BBGGRR: red 0x56, green 0x34, blue 0x12, a colour no report draws by itself.
        ini.WriteInteger("WaveColor", "CH1_Voltage", 0x123456);
    }
    const fs::path file = dir / "m.kqm3";
    {
        auto m = std::make_unique<protocol::SamplingDataType>();
        m->N = 256;
        m->U1Gene = 1.0f;
        for (int i = 0; i < 512; ++i)
            m->u1_Sampling[i] = static_cast<std::int16_t>(i % 64 < 32 ? 1000 : -1000);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(m.get()), sizeof *m);
    }
    const auto run = [&](const std::string& args) {
        const std::string command =
            "QT_QPA_PLATFORM=offscreen '" + exe.string() + "' report '" + file.string() + "' " + args + " 2>&1";
        // Output drops the exit status, so echoing $? puts it into the text, where "exit 0" is
        // searched for.
        std::string out = Output(command + "; echo \"exit $?\"");
        return out;
    };

    const fs::path saved = dir / "saved" / "r.pdf";
    fs::create_directories(saved.parent_path());
    // The date is taken before and after the run, so a run that crosses midnight still matches one
    // of them.
    const std::string before = Today();
    EXPECT_NE(run("--out '" + saved.string() + "'").find("exit 0"), std::string::npos);
    const std::string after = Today();
    std::string text = Output("pdftotext -f 1 -l 1 '" + saved.string() + "' -");
    EXPECT_NE(text.find("Project Name: Saved project 变电站"), std::string::npos) << text;
    EXPECT_NE(text.find("Test Organization: Saved organization"), std::string::npos) << text;
    EXPECT_NE(text.find("Operator: Saved operator"), std::string::npos) << text;
    EXPECT_TRUE(text.find("Test Date: " + before) != std::string::npos ||
                text.find("Test Date: " + after) != std::string::npos)
        << text;
    // With no options the page is A4 portrait, 595 x 842 points.
    EXPECT_NE(Output("pdfinfo '" + saved.string() + "'").find("595 x 842 pts (A4)"), std::string::npos);
    // Only the saved CH1 voltage colour produces pixels of exactly red 0x56, green 0x34, blue
    // 0x12.
    EXPECT_GT(PixelsOfColour(saved, 0x56, 0x34, 0x12), 0) << "the saved CH1 voltage colour";

    const fs::path given = dir / "given" / "r.pdf";
    fs::create_directories(given.parent_path());
    EXPECT_NE(run("--out '" + given.string() +
                  "' --project 'Given project' --organization 'Given organization' --operator 'Given operator' "
                  "--date 2001-02-03 --landscape --page-size Letter")
                  .find("exit 0"),
              std::string::npos);
    text = Output("pdftotext -f 1 -l 1 '" + given.string() + "' -");
    for (const char* expected : {"Project Name: Given project", "Test Organization: Given organization",
                                 "Operator: Given operator", "Test Date: 2001-02-03"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // No "Saved" anywhere shows that each option replaced its saved value rather than being
    // printed beside it.
    EXPECT_EQ(text.find("Saved"), std::string::npos) << text;
    // Landscape with --page-size Letter swaps the sides to 792 x 612 points.
    EXPECT_NE(Output("pdfinfo '" + given.string() + "'").find("792 x 612 pts (letter)"), std::string::npos);
    fs::remove_all(dir);
}

// Run without a session (as root, over ssh, in CI: no XDG_RUNTIME_DIR), the commands that
// draw through Qt write nothing on stderr but their own messages: here, none.
TEST(CommandLine, DrawingCommandsWithoutASessionPrintOnlyTheirOwnMessages)
{
    const fs::path dir = fs::temp_directory_path() / ("cli-session-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "m.kqm3";
    protocol::SamplingDataType m{};
    m.N = 256;
    m.U1Gene = 1.0f;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(&m), sizeof m);
    // Removing XDG_RUNTIME_DIR from this process also removes it from every program it starts.
    unsetenv("XDG_RUNTIME_DIR");
    const std::vector<std::vector<std::string>> commands = {
        {"render", file.string(), "--out", (dir / "m.png").string()},
        {"report", file.string(), "--out", (dir / "m.pdf").string()},
    };
    for (const auto& args : commands) {
        // This RunProgram keeps standard error apart from standard output, so err must stay empty.
        const auto run = test_support::RunProgram("power-analyzer", args);
        EXPECT_EQ(run.status, 0) << args[0] << "\n" << run.err;
        EXPECT_EQ(run.err, "") << args[0];
    }
    fs::remove_all(dir);
}
