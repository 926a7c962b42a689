// Reading a log back onto its time grid, the min/max pyramid, and the plot's gaps.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "analyzer/trend/TrendFile.h"
#include "analyzer/trend/TrendLog.h"
#include "analyzer/trend/TrendPlot.h"
#include "canvas/RecordingCanvas.h"

using namespace analyzer::trend;
namespace fs = std::filesystem;

// Writes a log by hand with an empty interval, two missing ones and a torn last line, then reads
// it onto a grid of one row per 10 s from the first start.
TEST(TrendLogRead, LinesLandOnARegularGridWithGapsForMissingAndEmptyIntervals)
{
    const fs::path path = fs::temp_directory_path() / ("pa-trend-read-" + std::to_string(::getpid()) + ".csv");
    {
        std::ofstream f(path, std::ios::binary);
        // Two parameters, U1 with unit V and PF1 without; the last line has no LF.
        f << "start,count,U1 min [V],U1 avg [V],U1 max [V],PF1 min,PF1 avg,PF1 max\n"
          << IsoTime(1000) << ",2,229,230,231,0.9,0.95,1\n"
          << IsoTime(1010) << ",0,,,,,,\n"
          // 1020 and 1030 missing: the program was not running
          << IsoTime(1040) << ",1,,,,0.5,0.5,0.5\n"
          << IsoTime(1050) << ",3,1,2,"; // being written
    }
    TrendLog log;
    std::string error;
    ASSERT_TRUE(ReadTrendLog(path.string(), {"PF1"}, log, error)) << error;
    EXPECT_EQ(log.interval, 10);
    EXPECT_EQ(log.first, 1000);
    // Rows for 1020 and 1030 are filled in with count 0, and the torn line at 1050 is not read.
    EXPECT_EQ(log.count, (std::vector<int>{2, 0, 0, 0, 1}));
    ASSERT_EQ(log.series.size(), 1u);
    EXPECT_EQ(log.series[0].parameter.name, "PF1");
    EXPECT_EQ(log.series[0].parameter.unit, "");
    EXPECT_EQ(log.series[0].avg[0], 0.95f);
    // Rows 1 to 3 are NaN whether their interval was empty or missing.
    for (int row : {1, 2, 3})
        EXPECT_TRUE(std::isnan(log.series[0].min[row])) << row;
    EXPECT_EQ(log.series[0].max[4], 0.5f);
    // available lists every parameter in the file, not only the one asked for.
    EXPECT_EQ(log.available.size(), 2u);
    EXPECT_EQ(log.available[0].unit, "V");

    ASSERT_TRUE(ReadTrendLog(path.string(), {"PF1", "U1"}, log, error)) << error;
    ASSERT_EQ(log.series.size(), 2u);
    // Series follow the order of the names asked for, not the file's column order.
    EXPECT_EQ(log.series[0].parameter.name + " " + log.series[1].parameter.name, "PF1 U1") << "the order asked for";
    EXPECT_EQ(log.series[1].max[0], 231.0f);

    EXPECT_FALSE(ReadTrendLog(path.string(), {"Q"}, log, error));
    EXPECT_NE(error.find("no parameter \"Q\""), std::string::npos) << error;
    // A CSV with another header is not taken for a trend log.
    std::ofstream(path, std::ios::binary) << "Index,Time,CH1\n1,2,3\n";
    EXPECT_FALSE(ReadTrendLog(path.string(), {}, log, error));
    EXPECT_NE(error.find("not a trend log"), std::string::npos) << error;
    fs::remove(path);
}

// Checks each query over every half-open span [from, to) against a brute-force pass over the rows,
// in which a NaN average marks a gap.
TEST(TrendPyramid, EverySpanGivesWhatTheRowsHold)
{
    // Odd lengths leave a half-filled last block on some levels.
    for (std::size_t n : {1u, 2u, 37u, 64u}) {
        TrendSeries s;
        // Seeded by n, so each length sees the same values on every run.
        std::mt19937 random(static_cast<unsigned>(n));
        std::uniform_real_distribution<float> value(-5, 5);
        for (std::size_t i = 0; i < n; ++i) {
            // Rows 3, 10, 17 … are gaps.
            const bool gap = i % 7 == 3;
            const float v = value(random);
            s.min.push_back(gap ? NAN : v - 1);
            s.avg.push_back(gap ? NAN : v);
            s.max.push_back(gap ? NAN : v + 1);
        }
        const TrendPyramid pyramid(s);
        for (std::size_t from = 0; from < n; ++from)
            for (std::size_t to = from + 1; to <= n; ++to) {
                // lo and hi start as NaN and take the values of the first row that is not a gap.
                float lo = NAN, hi = NAN;
                double sum = 0;
                int count = 0;
                for (std::size_t i = from; i < to; ++i)
                    if (!std::isnan(s.avg[i])) {
                        lo = std::isnan(lo) ? s.min[i] : std::min(lo, s.min[i]);
                        hi = std::isnan(hi) ? s.max[i] : std::max(hi, s.max[i]);
                        sum += s.avg[i];
                        ++count;
                    }
                const TrendPyramid::Span got = pyramid.Query(from, to);
                // n counts only rows that are not gaps; a span of gaps alone must give NaN min and
                // max.
                ASSERT_EQ(got.n, count) << n << " [" << from << "," << to << ")";
                if (count == 0) {
                    EXPECT_TRUE(std::isnan(got.min) && std::isnan(got.max));
                    continue;
                }
                EXPECT_EQ(got.min, lo) << n << " [" << from << "," << to << ")";
                EXPECT_EQ(got.max, hi) << n << " [" << from << "," << to << ")";
                // The sum gets a tolerance, since the pyramid may add its block sums in another
                // order.
                EXPECT_NEAR(got.sum, sum, 1e-9) << n << " [" << from << "," << to << ")";
            }
    }
}

TEST(TrendPlot, IntervalsWithoutMeasurementsAreDrawnAsAGap)
{
    // 100 one-second rows, one a pixel column; rows 40 to 59 without measurements.
    TrendLog log;
    log.interval = 1;
    log.first = 1000;
    TrendSeries s{{"U1", "V"}, {}, {}, {}};
    for (int i = 0; i < 100; ++i) {
        const bool gap = i >= 40 && i < 60;
        log.count.push_back(gap ? 0 : 1);
        s.min.push_back(gap ? NAN : 229.0f + i % 3);
        s.avg.push_back(gap ? NAN : 230.0f + i % 3);
        s.max.push_back(gap ? NAN : 231.0f + i % 3);
    }
    log.series.push_back(s);
    TrendPlot plot(log);
    const canvas::Rect area{0, 0, 100, 400};
    const canvas::Rect inner = TrendPlot::PlotArea(area);
    // Widens the area by the margins PlotArea takes, so the plot area is exactly 100 pixels, one
    // column per row.
    const canvas::Rect wide{0, 0, 100 + (100 - inner.Width()), 400};
    ASSERT_EQ(TrendPlot::PlotArea(wide).Width(), 100);
    const int left = TrendPlot::PlotArea(wide).Left;

    canvas::RecordingCanvas c(wide.Right, wide.Bottom);
    plot.Draw(c, wide);
    // Strictly inside the gap's columns; a segment from before the gap to after it has both ends
    // outside, so the check below also tests for spanning.
    const auto inGap = [&](int x) { return x > left + 40 && x < left + 60; };
    // The average: a trace per run of measured columns, never across the gap.
    int average = 0;
    for (const canvas::DrawOp* op : c.lines(SeriesColor(0))) {
        const int a = std::min(op->points[0].X, op->points[1].X), b = std::max(op->points[0].X, op->points[1].X);
        EXPECT_FALSE(inGap(a) || inGap(b) || (a <= left + 40 && b >= left + 60))
            << "average line from x " << a << " to " << b;
        ++average;
    }
    // Two runs of 40 columns give at least 39 + 39 = 78 segments between neighbouring columns.
    EXPECT_GE(average, 78);
    // The band: the series colour a quarter strong, a box per measured column.
    int bands = 0;
    for (const canvas::DrawOp* op : c.ofKind(canvas::DrawOp::Kind::FillRect)) {
        // Only fills of the band colour count; fills of other colours are skipped.
        if (op->brush.color != canvas::RGB(241, 201, 201))
            continue;
        ++bands;
        EXPECT_EQ(op->rect.Width(), 1);
        EXPECT_FALSE(inGap(op->rect.Left) || op->rect.Left == left + 40) << "band at x " << op->rect.Left;
    }
    // One box for each of the 80 measured rows.
    EXPECT_EQ(bands, 80);

    // The cursor readout of a row in the gap: count 0, no values.
    const auto readout = plot.ReadoutAt(wide, left + 45);
    ASSERT_TRUE(readout);
    EXPECT_EQ(readout->start, 1045);
    EXPECT_EQ(readout->count, 0);
    EXPECT_EQ(readout->values[0].second.n, 0);
    const auto measured = plot.ReadoutAt(wide, left + 61);
    ASSERT_TRUE(measured);
    // Row 61: the max is 231 + 61 % 3 = 232.
    EXPECT_EQ(measured->values[0].second.max, 231.0f + 61 % 3);
}

// Zoom scales the view width keeping the anchor at the same fraction of the view, so 0.1 about row
// 500 gives 450 to 550; Scroll moves by rows; both stay within [0, 1000] and at least 10 rows
// wide.
TEST(TrendPlot, ZoomAndScrollStayWithinTheLog)
{
    TrendLog log;
    log.interval = 1;
    log.count.assign(1000, 1);
    log.series.push_back({{"U1", "V"}, std::vector<float>(1000, 1), std::vector<float>(1000, 2), std::vector<float>(1000, 3)});
    TrendPlot plot(log);
    const struct {
        const char* step;
        double zoom, anchor, scroll;
        double from, to;
    } steps[] = {
        {"the whole log to start with", 1, 0, 0, 0, 1000},
        {"zoom in 10x about row 500", 0.1, 500, 0, 450, 550},
        {"scroll right", 1, 0, 100, 550, 650},
        {"scroll past the end stops at the end", 1, 0, 1000, 900, 1000},
        {"zoom out past the whole log shows it all", 50, 950, 0, 0, 1000},
        {"zoom in about the first row keeps it at the left", 0.01, 0, 0, 0, 10},
        {"no narrower than 10 rows", 0.01, 0, 0, 0, 10},
        {"scroll before the start stops at the start", 1, 0, -50, 0, 10},
    };
    // The steps act in order on one plot, each from the view the previous step left.
    for (const auto& s : steps) {
        // A zoom of 50 about row 950 would need 50000 rows and is held to the whole log.
        if (s.zoom != 1)
            plot.Zoom(s.zoom, s.anchor);
        if (s.scroll != 0)
            plot.Scroll(s.scroll);
        EXPECT_DOUBLE_EQ(plot.viewFrom, s.from) << s.step;
        EXPECT_DOUBLE_EQ(plot.viewTo, s.to) << s.step;
    }
}
