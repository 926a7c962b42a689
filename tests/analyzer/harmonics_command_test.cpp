/*
 * Runs RunHarmonicsCommand on measurement files written byte for byte from a
 * protocol::SamplingDataType record, then checks the CSV on the output stream and the messages on
 * the error stream. Each test gets a temporary folder named by process id and test name; SetUp
 * creates it and TearDown removes it. Fixture builds a known record whose U1 and I1 harmonics can
 * be worked out by hand. Lines and Fields split the output, and ParseFloat requires each numeric
 * field to read as one whole float. The tests cover the full table, a file longer than one record,
 * unreadable files and wrong argument counts.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "analyzer/HarmonicsCommand.h"
#include "protocol/SamplingData.h"

using namespace analyzer;
namespace fs = std::filesystem;

namespace {

class HarmonicsCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep apart the folders of runs in parallel and of
        // separate tests.
        dir_ = fs::temp_directory_path() /
               ("pa-harmonics-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A measurement: U1 a sine of raw peak 10000 with gain 0.03 (300 V peak), I1 a constant
    // 100 with gain 0.25 (25 A of DC), the other inputs silent; N = 256.
    static std::unique_ptr<protocol::SamplingDataType> Fixture()
    {
        auto d = std::make_unique<protocol::SamplingDataType>();
        // The record is zeroed first, so every field not set below is zero and every input without
        // samples is silent. The gains of U2 to I3 are set to 1.
        std::memset(d.get(), 0, sizeof *d);
        d->N = 256;
        d->SamplingNumber = 512;
        d->U1Gene = 0.03f;
        d->I1Gene = 0.25f;
        d->U2Gene = d->I2Gene = d->U3Gene = d->I3Gene = 1.0f;
        for (int n = 0; n < protocol::kSamplesPerSignal; ++n) {
            // One full sine period spans 256 samples, the same as N, so all of U1 falls in
            // harmonic 1. The peak of 10000 times the gain of 0.03 gives 300 V. The constant 100
            // of I1 times 0.25 gives 25 A, all of it in harmonic 0.
            d->u1_Sampling[n] = static_cast<std::int16_t>(
                std::lround(10000 * std::sin(2 * std::numbers::pi * n / 256)));
            d->i1_Sampling[n] = 100;
        }
        return d;
    }

    fs::path Write(const std::string& name, const void* bytes, std::size_t size)
    {
        const fs::path p = dir_ / name;
        std::ofstream f(p, std::ios::binary);
        f.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        return p;
    }

    fs::path dir_;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, ',');)
        fields.push_back(f);
    return fields;
}

float ParseFloat(const std::string& s)
{
    float v = NAN;
    // from_chars ignores the locale, so a field written with a decimal comma or digit grouping
    // stops early or fails, and the check below reports it. On failure, v stays NaN.
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    EXPECT_TRUE(res.ec == std::errc() && res.ptr == s.data() + s.size()) << s;
    return v;
}

// Decimal comma and digit grouping, as some locales have.
struct CommaPunct : std::numpunct<char> {
    // Together with the grouping of 3 below, a stream with this facet prints 1234.5 as 1.234,5.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

TEST_F(HarmonicsCommand, PrintsSixInputsOf54HarmonicsAsCsv)
{
    auto d = Fixture();
    const fs::path file = Write("meas.kqm3", d.get(), sizeof *d);
    std::ostringstream out, err;
    // The output stream carries the comma locale, so the ParseFloat checks below pass only if the
    // command writes its numbers without that comma or grouping.
    out.imbue(std::locale(std::locale::classic(), new CommaPunct));
    ASSERT_EQ(RunHarmonicsCommand({file.string()}, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");

    const std::vector<std::string> lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 1u + 6 * 54);
    EXPECT_EQ(lines[0], "input,n,rms,percent");
    const char* names[] = {"U1", "I1", "U2", "I2", "U3", "I3"};
    for (int input = 0; input < 6; ++input)
        for (int n = 0; n <= 53; ++n) {
            const std::vector<std::string> f = Fields(lines[1 + input * 54 + n]);
            ASSERT_EQ(f.size(), 4u) << lines[1 + input * 54 + n];
            EXPECT_EQ(f[0], names[input]);
            EXPECT_EQ(f[1], std::to_string(n));
            ParseFloat(f[2]);
            ParseFloat(f[3]);
        }

    // U1: 300 V peak is 212.13 V RMS at n = 1, 100 % of itself.
    EXPECT_NEAR(ParseFloat(Fields(lines[1 + 1])[2]), 300 / std::sqrt(2.0), 0.01);
    // Percent is measured against the input's own fundamental, so the fundamental itself prints
    // exactly 100.
    EXPECT_EQ(Fields(lines[1 + 1])[3], "100");
    // I1: 25 A of DC, computed exactly; no fundamental, so the raised floor gives 2.5e9 %.
    const std::vector<std::string> dc = Fields(lines[1 + 54]);
    EXPECT_EQ(dc[0] + "," + dc[1] + "," + dc[2], "I1,0,25");
    // The tolerance is one part in a million of the expected value.
    EXPECT_NEAR(ParseFloat(dc[3]), 2.5e9, 2.5e9 * 1e-6);
    // With no fundamental, harmonic 1 of I1 prints plain 0 for both rms and percent, with no
    // decimal part.
    EXPECT_EQ(lines[1 + 54 + 1], "I1,1,0,0");
    // Silent inputs.
    EXPECT_EQ(lines[1 + 5 * 54 + 53], "I3,53,0,0");
}

TEST_F(HarmonicsCommand, ALongerFileUsesItsFirstRecord)
{
    auto d = Fixture();
    // Ten bytes of 0x7f follow the record. Only the first sizeof record bytes are read, so I1
    // still shows 25 A of DC.
    std::vector<char> bytes(sizeof *d + 10, '\x7f');
    std::memcpy(bytes.data(), d.get(), sizeof *d);
    const fs::path file = Write("long.kqm3", bytes.data(), bytes.size());
    std::ostringstream out, err;
    EXPECT_EQ(RunHarmonicsCommand({file.string()}, out, err), 0) << err.str();
    EXPECT_EQ(Lines(out.str()).at(1 + 54).substr(0, 8), "I1,0,25,");
}

TEST_F(HarmonicsCommand, AnUnreadableFileIsReportedByName)
{
    auto d = Fixture();
    struct Case {
        std::string name;
        std::size_t size; // bytes written; npos: no file at all
        std::string problem;
    };
    const Case cases[] = {
        {"short.kqm3", sizeof *d - 1, "too short"},
        {"empty.kqm3", 0, "too short"},
        {"missing.kqm3", std::string::npos, "No such file or directory"},
    };
    for (const Case& c : cases) {
        // For the missing case only the path is formed and nothing is written.
        const fs::path file = c.size == std::string::npos ? dir_ / c.name
                                                          : Write(c.name, d.get(), c.size);
        std::ostringstream out, err;
        // Each failure returns nonzero, writes no CSV, and names both the path and the cause. A
        // file even one byte short of a record is refused as too short.
        EXPECT_NE(RunHarmonicsCommand({file.string()}, out, err), 0) << c.name;
        EXPECT_EQ(out.str(), "") << c.name;
        EXPECT_NE(err.str().find(file.string()), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(c.problem), std::string::npos) << err.str();
    }
}

TEST_F(HarmonicsCommand, WrongArgumentsGiveTheUsage)
{
    // No file and two files both return 2 and print the usage on the error stream.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"a.kqm3", "b.kqm3"}}) {
        std::ostringstream out, err;
        EXPECT_EQ(RunHarmonicsCommand(args, out, err), 2);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find("usage: power-analyzer harmonics FILE.kqm3"), std::string::npos);
    }
}
