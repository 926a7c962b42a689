// The Trend page against the simulated instrument on the virtual clock: start logs
// continuous measurement line by line, stop closes the interval in progress, and the
// log is shown as it grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "analyzer/trend/TrendLog.h"
#include "tests/analyzer/acquisition/IntakeFixture.h"

namespace fs = std::filesystem;

namespace {

int LinesOf(const fs::path& path)
{
    std::ifstream in(path);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

struct TrendPageFixture : intake_test::IntakeFixture {
    // Virtual time 0 is 12:00:00.5 UTC of a whole day, so 1-s intervals close at x.500 ms.
    static constexpr double kStart = 1781870400.5;
    fs::path dir = fs::temp_directory_path() / ("pa-trend-page-" + std::to_string(::getpid()));
    analyzer::TrendPage& page = form.Trend;

    TrendPageFixture() : IntakeFixture(2)
    {
        fs::create_directories(dir);
        page.UnixNow = [this] { return kStart + loop.monotonicMs() / 1000.0; };
        settle();
    }
    ~TrendPageFixture() { fs::remove_all(dir); }
    void choose(const fs::path& file)
    {
        dialogs.saveNames.push_back(file.string());
        page.FileButton.click();
    }
};

} // namespace

TEST(TrendPage, StartLogsALineAnIntervalAndStopClosesTheOneInProgress)
{
    TrendPageFixture f;
    const fs::path log = f.dir / "day.csv";
    EXPECT_FALSE(f.page.StartButton.enabled());  // no file yet
    EXPECT_FALSE(f.page.StopButton.enabled());
    f.choose(log);
    f.page.IntervalList.userSelect(1);  // 5 s
    ASSERT_TRUE(f.page.StartButton.enabled());

    f.page.StartButton.click();
    // Continuous measurement runs: its stop button is on, the page's controls follow.
    EXPECT_TRUE(f.form.SpeedButton(analyzer::button::StopMeasure).enabled());
    EXPECT_TRUE(f.page.logging());
    EXPECT_FALSE(f.page.StartButton.enabled());
    EXPECT_TRUE(f.page.StopButton.enabled());
    EXPECT_FALSE(f.page.IntervalList.enabled());
    EXPECT_FALSE(f.page.FileButton.enabled());
    EXPECT_EQ(LinesOf(log), 1);  // the header

    // Each closed interval adds one line, with measurements in it.
    for (int k = 1; k <= 4; ++k) {
        f.loop.advance(5000);
        EXPECT_EQ(LinesOf(log), 1 + k) << "after " << k << " intervals";
    }
    ASSERT_NE(f.page.log(), nullptr);  // the plot shows the log as it grows
    EXPECT_EQ(f.page.log()->rows(), 4u);
    EXPECT_GT(f.page.log()->count.back(), 0);

    // Stop writes the interval in progress; measurement is left running.
    f.loop.advance(3000);
    f.page.StopButton.click();
    EXPECT_EQ(LinesOf(log), 6);
    EXPECT_FALSE(f.page.logging());
    EXPECT_TRUE(f.page.StartButton.enabled());
    EXPECT_FALSE(f.page.StopButton.enabled());
    EXPECT_TRUE(f.form.SpeedButton(analyzer::button::StopMeasure).enabled());
    f.loop.advance(10000);
    EXPECT_EQ(LinesOf(log), 6);

    // Started again on the same file, the log goes on after its last line; the
    // interval it did not run is a gap in the plot.
    f.page.StartButton.click();
    f.loop.advance(10000);
    f.page.StopButton.click();
    EXPECT_EQ(LinesOf(log), 9);
    ASSERT_EQ(f.page.log()->rows(), 9u);
    EXPECT_EQ(f.page.log()->count[5], 0);
    EXPECT_GT(f.page.log()->count[6], 0);
}

TEST(TrendPage, OpenShowsALogAndTheReadoutFollowsTheMouse)
{
    TrendPageFixture f;
    const fs::path log = f.dir / "shown.csv";
    f.choose(log);
    f.page.IntervalList.userSelect(0);  // 1 s
    f.page.StartButton.click();
    f.loop.advance(30000);
    f.page.StopButton.click();

    f.dialogs.openNames.push_back(log.string());
    f.page.OpenButton.click();
    ASSERT_NE(f.page.plot(), nullptr);
    EXPECT_EQ(f.page.log()->interval, 1);
    EXPECT_EQ(f.page.log()->series.size(), 3u);  // U1, I1 and P are ticked at first
    EXPECT_EQ(f.page.plot()->viewFrom, 0);  // the whole log
    EXPECT_EQ(f.page.plot()->viewTo, static_cast<double>(f.page.log()->rows()));

    const canvas::Rect area{0, 0, 800, 500};
    const canvas::Rect plot = analyzer::trend::TrendPlot::PlotArea(area);
    f.page.MouseAt(area, plot.Left + 5);
    EXPECT_NE(f.page.ReadoutLabel.caption().find("U1 "), std::string::npos) << f.page.ReadoutLabel.caption();
    f.page.MouseAt(area, std::nullopt);
    EXPECT_EQ(f.page.ReadoutLabel.caption(), "");

    // Zoomed in, the scroll bar can move; zoomed out again, the whole log shows.
    f.page.ZoomInButton.click();
    EXPECT_TRUE(f.page.ScrollBar.enabled());
    f.page.ScrollBar.userSetPosition(0);
    EXPECT_DOUBLE_EQ(f.page.plot()->viewFrom, 0);
    f.page.ZoomOutButton.click();
    EXPECT_FALSE(f.page.ScrollBar.enabled());

    // Another choice of parameters reads the log again.
    f.page.ParameterBoxes.back()->toggle();  // P off
    EXPECT_EQ(f.page.log()->series.size(), 2u);
}

// While logging, the page adds each closed interval to the plot as the file holds it,
// without reading the file again: the file is moved away (the logger's open file keeps
// growing under its new name), yet the page keeps growing, silence included, and equals
// the file read back.
TEST(TrendPage, WhileLoggingThePageGrowsAsTheFileDoesWithoutReadingIt)
{
    TrendPageFixture f;
    const fs::path log = f.dir / "shift.csv";
    f.choose(log);
    f.page.IntervalList.userSelect(0);  // 1 s
    f.page.StartButton.click();
    f.loop.advance(3000);
    ASSERT_NE(f.page.log(), nullptr);
    const fs::path moved = f.dir / "moved.csv";
    fs::rename(log, moved);

    f.loop.advance(4000);
    f.answering = false;  // the instrument falls silent: intervals of count 0
    f.loop.advance(5000);
    f.answering = true;
    f.loop.advance(4000);
    f.page.StopButton.click();

    analyzer::trend::TrendLog expected;
    std::string error;
    ASSERT_TRUE(analyzer::trend::ReadTrendLog(moved.string(), {}, expected, error)) << error;
    const analyzer::trend::TrendLog* shown = f.page.log();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->rows(), expected.rows());
    EXPECT_GE(shown->rows(), 15u);
    EXPECT_EQ(shown->first, expected.first);
    EXPECT_EQ(shown->count, expected.count);
    EXPECT_NE(std::count(shown->count.begin(), shown->count.end(), 0), 0);
    const auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    for (const auto& series : shown->series) {
        const auto it = std::find_if(expected.series.begin(), expected.series.end(), [&](const auto& e) {
            return e.parameter.name == series.parameter.name;
        });
        ASSERT_NE(it, expected.series.end()) << series.parameter.name;
        for (std::size_t r = 0; r < shown->rows(); ++r) {
            EXPECT_TRUE(same(series.min[r], it->min[r])) << series.parameter.name << " row " << r;
            EXPECT_TRUE(same(series.avg[r], it->avg[r])) << series.parameter.name << " row " << r;
            EXPECT_TRUE(same(series.max[r], it->max[r])) << series.parameter.name << " row " << r;
        }
    }
}
