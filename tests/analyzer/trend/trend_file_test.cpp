// The trend log file: what the logger and the writer make of a run of measurements,
// against statistics worked out here from the same records; resume after a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include "analyzer/trend/TrendColumns.h"
#include "analyzer/trend/TrendFile.h"
#include "analyzer/trend/TrendLog.h"
#include "analyzer/trend/TrendLogger.h"

using namespace analyzer::trend;
namespace fs = std::filesystem;

namespace {

// Local time one hour ahead of UTC, so the offset shows in the timestamps.
struct CentralEuropeanTime {
    CentralEuropeanTime()
    {
        const char* tz = std::getenv("TZ");
        saved = tz ? std::optional<std::string>(tz) : std::nullopt;
        // In the POSIX TZ format the offset sign is inverted, so "CET-1" is one hour east of UTC;
        // tzset is needed for localtime and mktime to see the change.
        setenv("TZ", "CET-1", 1);
        tzset();
    }
    ~CentralEuropeanTime()
    {
        // Unsets TZ when it was unset before the test, and runs tzset again so later code formats
        // times in the restored zone.
        saved ? setenv("TZ", saved->c_str(), 1) : unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved;
};

// The name joins the process id and the running test's name, so concurrent test processes and the
// tests of one run do not share a file.
struct TempFile {
    fs::path path = fs::temp_directory_path() / ("pa-trend-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv");
    // Removes the log and also the column file that ColumnsPath names beside it, which the writer
    // may create next to the log.
    ~TempFile()
    {
        fs::remove(path);
        fs::remove(ColumnsPath(path.string()));
    }
};

// Binary mode returns the bytes as stored, so a trailing LF or a torn last line is seen exactly.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits on sep and keeps empty fields; std::getline drops a final empty field, so the check below
// restores it: "a,,b," gives {"a", "", "b", ""}, and a text ending in LF gives a last element "".
// An empty line gives no elements.
std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    if (!line.empty() && line.back() == sep)
        parts.push_back("");
    return parts;
}

// The Parameter view's values by column name, written out field by field.
std::map<std::string, float> ViewValues(const protocol::SamplingDataType& d)
{
    // THD columns are expected at ten times the thdF fields, the other columns at the fields as
    // they are; the map is ordered by name, not by column.
    return {{"U1", d.U1_rms}, {"I1", d.I1_rms}, {"P1", d.CH1_ActivePower}, {"PF1", d.CH1_PF},
            {"THD-U1", d.U1_thdF * 10}, {"THD-I1", d.I1_thdF * 10}, {"CF-U1", d.U1_CrestFactor},
            {"CF-I1", d.I1_CrestFactor}, {"U2", d.U2_rms}, {"I2", d.I2_rms}, {"P2", d.CH2_ActivePower},
            {"PF2", d.CH2_PF}, {"THD-U2", d.U2_thdF * 10}, {"THD-I2", d.I2_thdF * 10},
            {"CF-U2", d.U2_CrestFactor}, {"CF-I2", d.I2_CrestFactor}, {"U3", d.U3_rms}, {"I3", d.I3_rms},
            {"P3", d.CH3_ActivePower}, {"PF3", d.CH3_PF}, {"THD-U3", d.U3_thdF * 10},
            {"THD-I3", d.I3_thdF * 10}, {"CF-U3", d.U3_CrestFactor}, {"CF-I3", d.I3_CrestFactor},
            {"f", d.U1_Frequency}, {"P", d.ActivePower}, {"S", d.ApparentPower}, {"Q", d.ReactivePower}};
}

// A measurement whose every field differs from every other and from measurement to
// measurement.
protocol::SamplingDataType Measurement(int k)
{
    protocol::SamplingDataType d{};
    // Fills the struct as an array of floats: field i of measurement k gets 100·i + (37k mod 11) +
    // 0.25k, so for k = 3 each field i is 100·i + 1.75, and fields stay 100 apart within one
    // measurement.
    auto* f = reinterpret_cast<float*>(&d);
    for (int i = 0; i < 64; ++i) // the floats before dTime
        f[i] = static_cast<float>(100 * i + (k * 37 % 11) + 0.25 * k);
    return d;
}

} // namespace

// Feeds measurements through a logger of 60-s intervals and offset 3600 into a writer, then
// recomputes count, min, avg and max per minute from the same records and compares them cell by
// cell.
TEST(TrendFile, LinesHoldTheStatisticsOfTheMeasurementsFedIn)
{
    CentralEuropeanTime tz;
    TempFile file;
    const MainParameters set;
    TrendFileWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(file.path.string(), HeaderLine(set.parameters()), error)) << error;
    // The logger calls this for each closed interval; the writer appends it at once, and a failed
    // append stops the test.
    TrendLogger logger(set, 60, 3600, [&](const TrendInterval& i) { ASSERT_TRUE(writer.Append(i, error)) << error; });

    // 2026-03-01 10:00:00 UTC; measurements every 7 s for four minutes, none in the third.
    const std::int64_t t0 = 1772359200;
    std::vector<std::pair<double, protocol::SamplingDataType>> fed;
    // k runs from 0 to 34 (7·34 = 238 < 240); measurements 18 to 25 fall in [t0+120, t0+180) and
    // are skipped, which leaves the third minute with count 0.
    for (int k = 0; k * 7 < 240; ++k) {
        const double t = t0 + 7.0 * k + 0.5;
        if (t >= t0 + 120 && t < t0 + 180)
            continue;
        fed.emplace_back(t, Measurement(k));
        // Measurement 3, at t0+21.5, falls in minute 0.
        if (k == 3)
            fed.back().second.U2_rms = std::numeric_limits<float>::quiet_NaN();
        logger.Add(fed.back().second, t);
    }
    // Finish writes the fourth minute, still in progress after the last measurement at t0+238.5.
    logger.Finish();

    const std::vector<std::string> lines = Split(ReadAll(file.path), '\n');
    // Split yields a final "" only because the file ends in LF.
    ASSERT_EQ(lines.size(), 5u + 1) << "header, four intervals, and nothing after the last LF";
    EXPECT_EQ(lines.back(), "");
    const std::vector<std::string> header = Split(lines[0], ',');
    // Two leading columns, then min, avg and max for each of the 28 parameters; PF1 is the fourth,
    // so its avg sits at 2 + 3·3 + 1 = 12, and a column without unit has no bracket.
    ASSERT_EQ(header.size(), 2u + 3 * 28);
    EXPECT_EQ(header[0], "start");
    EXPECT_EQ(header[1], "count");
    EXPECT_EQ(header[2], "U1 min [V]");
    EXPECT_EQ(header[12], "PF1 avg");
    EXPECT_EQ(header.back(), "Q max [var]");

    const char* kStarts[] = {"2026-03-01T11:00:00+01:00", "2026-03-01T11:01:00+01:00", "2026-03-01T11:02:00+01:00",
                             "2026-03-01T11:03:00+01:00"};
    for (int m = 0; m < 4; ++m) {
        const std::vector<std::string> cells = Split(lines[1 + m], ',');
        ASSERT_EQ(cells.size(), header.size()) << lines[1 + m];
        // Starts are written in the +01:00 zone set above, so t0 reads as 11:00 local.
        EXPECT_EQ(cells[0], kStarts[m]);
        // The reference: every measurement of the minute, column by column.
        std::map<std::string, std::vector<double>> values;
        int count = 0;
        for (const auto& [t, d] : fed)
            if (t >= t0 + 60 * m && t < t0 + 60 * (m + 1)) {
                ++count;
                for (const auto& [name, v] : ViewValues(d))
                    if (!std::isnan(v))
                        values[name].push_back(v);
            }
        // The count includes measurements with NaN values; only the per-parameter statistics leave
        // them out.
        EXPECT_EQ(cells[1], std::to_string(count)) << m;
        for (std::size_t c = 2; c < header.size(); c += 3) {
            // Takes the name from the min column header, e.g. "U1 min [V]" gives "U1".
            const std::string name = header[c].substr(0, header[c].find(' '));
            const std::vector<double>& v = values[name];
            if (v.empty()) {
                // Minute 2 has no measurements, so all three cells of each parameter are empty.
                EXPECT_EQ(cells[c] + cells[c + 1] + cells[c + 2], "") << name << " in minute " << m;
                continue;
            }
            double lo = v[0], hi = v[0], sum = 0;
            for (double x : v)
                lo = std::min(lo, x), hi = std::max(hi, x), sum += x;
            // Min and max must equal the float values exactly; the average only to a relative
            // 1e-6, since the logger's summation may differ from this double sum.
            EXPECT_EQ(std::stof(cells[c]), static_cast<float>(lo)) << name;
            EXPECT_NEAR(std::stod(cells[c + 1]), sum / v.size(), 1e-6 * std::abs(sum / v.size())) << name;
            EXPECT_EQ(std::stof(cells[c + 2]), static_cast<float>(hi)) << name;
        }
        if (m == 0) { // the NaN of measurement 3 leaves U2 with one value fewer
            // Minute 0 holds k = 0 to 8 (the last at t0+56.5), nine measurements, of which U2
            // keeps eight.
            EXPECT_EQ(values["U2"].size() + 1, values["U1"].size());
        }
    }
}

// Writes three whole lines, appends a line without LF as an interrupted write leaves it, and
// checks that opening again cuts exactly those bytes and that the next append follows the last
// whole line.
TEST(TrendFile, ResumingCutsATornLastLineAndAppendsAfterTheLastWholeOne)
{
    TempFile file;
    const MainParameters set;
    const std::string header = HeaderLine(set.parameters());
    // The same statistics for each of the 28 parameters; the test only needs them consistent
    // across lines.
    std::vector<ParameterStatistics> stats(28, ParameterStatistics{1, 2, 3, 1});
    std::string whole;
    {
        TrendFileWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(file.path.string(), header, error)) << error;
        for (std::int64_t s : {1000, 1001, 1002}) {
            ASSERT_TRUE(writer.Append({s, 1, &stats}, error)) << error;
        }
        whole = ReadAll(file.path);
    }
    const std::string torn = IsoTime(1003) + ",1,1,2,3,1,2";
    std::ofstream(file.path, std::ios::app | std::ios::binary) << torn;

    TrendFileWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(file.path.string(), header, error)) << error;
    // Open reports how many bytes it cut; the file is back to the three whole lines.
    EXPECT_EQ(writer.tornBytes(), torn.size());
    ASSERT_TRUE(writer.lastStart().has_value());
    EXPECT_EQ(*writer.lastStart(), 1002);
    EXPECT_EQ(ReadAll(file.path), whole);
    ASSERT_TRUE(writer.Append({1003, 0, &stats}, error)) << error;
    writer.Close();
    // With count 0 the writer leaves every parameter cell empty whatever the statistics hold: 3·28
    // commas after the count.
    EXPECT_EQ(ReadAll(file.path), whole + IsoTime(1003) + ",0" + std::string(3 * 28, ',') + "\n");

    // A whole file opens again with nothing cut; a file of other columns is refused.
    ASSERT_TRUE(writer.Open(file.path.string(), header, error)) << error;
    EXPECT_EQ(writer.tornBytes(), 0u);
    EXPECT_EQ(*writer.lastStart(), 1003);
    writer.Close();
    // The header of another parameter set does not match the file's first line, so Open refuses
    // the file.
    EXPECT_FALSE(writer.Open(file.path.string(), HeaderLine(HarmonicParameters().parameters()), error));
    EXPECT_NE(error.find("not a trend log of these parameters"), std::string::npos) << error;
}

// Reads the log once from its column file and once from its text alone (the column file
// moved away meanwhile, which leaves the log itself untouched).
struct BothWays {
    TrendLog columns, text;
    bool fromColumns = false;
};

// Reads once as ReadTrendLog chooses, asks a ColumnFileView whether the column file fits the log
// as it now is, then moves the column file aside so the second read can only parse the text, and
// moves it back.
BothWays ReadBothWays(const fs::path& log, const std::vector<std::string>& wanted)
{
    BothWays r;
    std::string error;
    EXPECT_TRUE(ReadTrendLog(log.string(), wanted, r.columns, error)) << error;
    const fs::path columns = ColumnsPath(log.string()), aside = columns.string() + ".aside";
    if (fs::exists(columns)) {
        // The column file matches the log as it is: its lines are what is read.
        const int fd = ::open(log.c_str(), O_RDONLY);
        ColumnFileView view;
        // The view is given the log's first line as header; fromColumns stays false when no column
        // file exists.
        r.fromColumns = view.Open(log.string(), fd, Split(ReadAll(log), '\n')[0]);
        ::close(fd);
        fs::rename(columns, aside);
    }
    EXPECT_TRUE(ReadTrendLog(log.string(), wanted, r.text, error)) << error;
    if (fs::exists(aside))
        fs::rename(aside, columns);
    return r;
}

void ExpectSameLog(const TrendLog& a, const TrendLog& b, const std::string& what)
{
    EXPECT_EQ(a.interval, b.interval) << what;
    EXPECT_EQ(a.first, b.first) << what;
    EXPECT_EQ(a.count, b.count) << what;
    ASSERT_EQ(a.series.size(), b.series.size()) << what;
    // memcmp compares bit patterns, so NaN gaps count as equal, where == would fail on them, and
    // values must match bit for bit.
    const auto same = [](const std::vector<float>& x, const std::vector<float>& y) {
        return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
    };
    for (std::size_t s = 0; s < a.series.size(); ++s) {
        EXPECT_EQ(a.series[s].parameter.name, b.series[s].parameter.name) << what;
        EXPECT_TRUE(same(a.series[s].min, b.series[s].min) && same(a.series[s].avg, b.series[s].avg) &&
                    same(a.series[s].max, b.series[s].max))
            << what << ": " << a.series[s].parameter.name;
    }
}

// Applies a sequence of changes to one log; after each, reading through the column file and
// reading the text must give the same log, and the column file must be used only after a writer
// session, not after a hand edit.
TEST(TrendFile, TheColumnFileReadsAsTheTextAndIsUsedOnlyWhileTheLogIsUnchanged)
{
    TempFile file;
    const MainParameters set;
    const std::string header = HeaderLine(set.parameters());
    std::string error;
    // next is the start of the next interval to log; k numbers intervals across all calls, so the
    // NaN and empty patterns continue after a resume.
    std::int64_t next = 1772359200;
    int k = 0;
    // Intervals with varied values, NaN fields, empty intervals and a missing one.
    const auto log = [&](int intervals) {
        TrendFileWriter writer;
        ASSERT_TRUE(writer.Open(file.path.string(), header, error)) << error;
        // Queue holds closed intervals; they reach the file only at Flush, done every third
        // interval and at the end.
        TrendLogger logger(set, 10, 0, [&](const TrendInterval& i) { writer.Queue(i); });
        for (int i = 0; i < intervals; ++i, next += 10, ++k) {
            // Intervals with k = 3, 8, 13 … get no measurement; Advance to their end closes them
            // with count 0.
            if (k % 5 == 3) {
                logger.Advance(static_cast<double>(next + 10)); // none in this one
            } else {
                protocol::SamplingDataType d = Measurement(k);
                // For k = 1, 5, 9 … I2 is NaN in the first of the two measurements.
                if (k % 4 == 1)
                    d.I2_rms = std::numeric_limits<float>::quiet_NaN();
                logger.Add(d, next + 1.5);
                logger.Add(Measurement(k + 100), next + 6.5);
            }
            if (i % 3 == 2) {
                ASSERT_TRUE(writer.Flush(error)) << error;
            }
        }
        // Advance to next closes the last interval, which would otherwise stay in progress and
        // unwritten.
        logger.Advance(static_cast<double>(next));
        ASSERT_TRUE(writer.Flush(error) && writer.Sync(error)) << error;
        next += 20; // the program did not run for one interval
    };
    const struct {
        const char* what;
        std::function<void()> change;
        bool fromColumns;
    } steps[] = {
        {"a new log", [&] { log(12); }, true},
        {"the log resumed", [&] { log(7); }, true},
        {"resumed after a torn last line",
         [&] {
             // A partial line without LF, which the next Open is to cut.
             std::ofstream(file.path, std::ios::app | std::ios::binary) << IsoTime(next) << ",2,1.5";
             log(4);
         },
         true},
        {"a line added by hand",
         [&] { std::ofstream(file.path, std::ios::app | std::ios::binary) << IsoTime(next) << ",1" << std::string(3 * 28, ',') << "\n"; },
         false},
        {"a value changed by hand in place",
         [&] {
             log(3);
             std::string text = ReadAll(file.path);
             // rfind finds the last ",1" in the file and the next line turns its digit into '2',
             // so the length stays the same and only a value changes.
             const std::size_t at = text.rfind(",1");
             text[at + 1] = '2';
             std::ofstream(file.path, std::ios::binary | std::ios::trunc) << text;
         },
         false},
        {"resumed after the hand edits", [&] { log(2); }, true},
    };
    for (const auto& step : steps) {
        step.change();
        // Each state is read twice: with no names asked for, and with three names in an order
        // other than the file's.
        for (const std::vector<std::string>& wanted : {std::vector<std::string>{}, {"Q", "U1", "I2"}}) {
            const BothWays read = ReadBothWays(file.path, wanted);
            EXPECT_EQ(read.fromColumns, step.fromColumns) << step.what;
            ExpectSameLog(read.columns, read.text, step.what);
        }
    }
    // The hand-added line is in what is read (from the text).
    TrendLog all;
    ASSERT_TRUE(ReadTrendLog(file.path.string(), {"U1"}, all, error)) << error;
    EXPECT_GT(all.rows(), 30u);
}

// Texts with an offset are read as such, texts without as local time in the +01:00 zone; a date
// alone is local midnight, 39600 s before 11:00 local. A month of 13, an offset without colon and
// free text give no value.
TEST(TrendFile, IsoTimesReadBack)
{
    CentralEuropeanTime tz;
    const struct {
        const char* text;
        std::optional<std::int64_t> unix;
    } cases[] = {
        {"2026-03-01T11:00:00+01:00", 1772359200},
        {"2026-03-01T10:00:00Z", 1772359200},
        {"2026-03-01T05:30:00-04:30", 1772359200},
        {"2026-03-01T11:00:00", 1772359200},   // local time
        {"2026-03-01 11:00", 1772359200},
        {"2026-03-01", 1772319600},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-03-01T11:00:00+0100", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIsoTime(c.text), c.unix) << c.text;
    // IsoTime writes local time with a colon offset, the first form above.
    EXPECT_EQ(IsoTime(1772359200), "2026-03-01T11:00:00+01:00");
}
