// The program's own command line: each headless command reaches its code and
// reports failures through its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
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
#include "tests/ProgramDir.h"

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
    const std::string command = "QT_QPA_PLATFORM=offscreen '" + exe.string() + "' " + args + " 2>&1";
    Result r{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace

TEST(CommandLine, EachCommandRunsAndReportsFailure)
{
    const fs::path dir = fs::temp_directory_path() / ("cli-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "m.kqm3";
    protocol::SamplingDataType m{};
    m.N = 256;
    m.U1Gene = 1.0f;
    for (int i = 0; i < 512; ++i)
        m.u1_Sampling[i] = static_cast<std::int16_t>(i % 2 ? 100 : -100);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(&m), sizeof m);
    const std::string missing = (dir / "missing.kqm3").string();
    const fs::path record = dir / "r.kqr3";
    {
        auto r = std::make_unique<protocol::RecordFileType>();
        r->RecordData.Total_Record_quantity = 4096;
        r->RecordData.Sampling_Rate = 1.0f / 800;
        r->RecordData.Display_Number = 64;
        r->RecordData.U1Gene = 1.0f;
        for (int i = 0; i < 4096; ++i)
            r->RecordData.U1_Sampling[i] = static_cast<std::int16_t>(i % 16 < 8 ? 100 : -100);
        std::ofstream(record, std::ios::binary).write(reinterpret_cast<const char*>(r.get()), sizeof *r);
    }
    const std::string png = "'" + (dir / "r.png").string() + "'";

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
    };
    for (const auto& c : cases) {
        const Result r = RunProgram(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args << "\n" << r.out;
    }
    EXPECT_GT(fs::file_size(dir / "x.png"), 1000u);
    // The export writes what the Measure page's CSV button writes.
    files::WriteMeasurementCsv((dir / "button.csv").string(), m);
    std::ifstream a(dir / "x.csv", std::ios::binary), b(dir / "button.csv", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
    EXPECT_GT(fs::file_size(dir / "x.pdf"), 10000u);
    EXPECT_GT(fs::file_size(dir / "r.pdf"), 5000u);
    std::ifstream recordCsv(dir / "r.csv", std::ios::binary);
    const std::string recordText(std::istreambuf_iterator<char>(recordCsv), {});
    EXPECT_EQ(std::count(recordText.begin(), recordText.end(), '\n'), 4097);
    EXPECT_NE(recordText.find("\r\n8,-100,,0,,0,,0,,0,,0,\r\n"), std::string::npos);
    EXPECT_GT(fs::file_size(dir / "r.png"), 1000u);
    fs::remove_all(dir);
}
