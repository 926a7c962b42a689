/*
 * Draws a chart of recorded samples onto two canvases. DrawChart fills the main surface with a
 * background, a dotted grid and one trace per shown channel. It fills the scale surface with a
 * percentage ruler and, when the panel is wide enough, a statistics table. For each channel it
 * takes every step-th sample going back from the newest (less the scroll offset), turns each into
 * a pixel row by the range mode, and gathers average, maximum and minimum over the samples that
 * hold a number. DrawChannelTrace draws those rows, splitting at gaps, and returns where the pen
 * image goes; DrawPenMarker draws that image's nib.
 */
#include "recorder/chart/ChartDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "recorder/ValueText.h"
#include "toolkit/Controls.h"

namespace recorder {

namespace {

// Pixel arithmetic rounds halves to even (the current rounding mode).
int Round(double v)
{
    // For example 2.5 becomes 2 and 3.5 becomes 4.
    return static_cast<int>(std::nearbyint(v));
}

// A scaled value as pixels (a number, never NaN): values beyond any screen are held far
// outside it (still above or below it).
int ScaledPixels(double v)
{
    constexpr double kFar = 1.0e6;
    // Clamping before the int conversion keeps it defined for huge products or infinities; ±1e6 is
    // still off any canvas, so the above/below flags still fire.
    return Round(std::clamp(v, -kFar, kFar));
}

const char* RangeLabelSign(int mode)
{
    // Range mode 2 gets a minus prefix; the percent itself is computed as a positive number.
    return mode == 2 ? "-" : "";
}

} // namespace

int ChartSamples(ChartKind kind, const RecordControlType& recording)
{
    if (recording.Active == 0)
        return 0;
    // Widened to long long so LastIndex + 1 cannot overflow int.
    const long long held =
        kind == ChartKind::Record ? recording.Count : static_cast<long long>(recording.LastIndex) + 1;
    const long long capacity = static_cast<long long>(recording.Times.size());
    // Clamping to the size of Times keeps a negative count or one past capacity from indexing
    // beyond the arrays.
    return static_cast<int>(std::clamp(held, 0LL, capacity));
}

int DrawChannelTrace(canvas::Canvas& surface, int W, int H, canvas::Color color, int m, bool above, bool below,
                     const int* y, int n)
{
    surface.setPenColor(color);
    surface.setPenWidth(2);
    surface.setPenStyle(canvas::PenStyle::Solid);
    const int* end = y + n;
    // first is end when every row is a gap.
    const int* first = std::find_if(y, end, [](int row) { return row != kNoPoint; });
    // first == y excludes a leading gap, and the find rules out any later gap.
    if (first == y && std::find(y, end, kNoPoint) == end) {
        surface.Trace(0, y, n); // no gap: the whole trace at once
    } else {
        // Each run of points with rows is a trace of its own; a run of one point has gaps
        // on both sides (or at the chart's end) and gets a mark in its own column only.
        for (const int* run = first; run != end;) {
            // Example: rows {5, gap, 8, 9, gap, 3} give a mark at x 0, a Trace of two points from
            // x 2, and a mark at x 5; the index of a point is its column.
            const int* runEnd = std::find(run, end, kNoPoint);
            const int x = static_cast<int>(run - y);
            if (runEnd - run > 1) {
                surface.Trace(x, run, static_cast<int>(runEnd - run));
            } else {
                surface.setBrushColor(color);
                surface.FillRect({x, *run, x + 1, *run + 2});
            }
            // This skips the gap to the next run; it reaches end when only gaps remain, which ends
            // the loop.
            run = std::find_if(runEnd, end, [](int row) { return row != kNoPoint; });
        }
    }
    // Arrowheads are outlined with width 1 and filled with the channel colour.
    if (above || below) {
        surface.setPenWidth(1);
        surface.setBrushColor(color);
    }
    // Each channel's arrow is 10 wide at its own offset from the right edge; for example, W 800
    // and m 144 give a base at x 656..666 and the tip at 661.
    if (above)
        surface.Polygon({{W - m, 5}, {W - m + 10, 5}, {W - m + 5, 0}});
    if (below)
        surface.Polygon({{W - m, H - 6}, {W - m + 10, H - 6}, {W - m + 5, H - 1}});
    // Subtracting 7 centres the 14-pixel pen image on the newest drawn row; for example, row 100
    // gives a top of 93.
    return first == end ? kNoPoint : *first - 7;
}

void DrawStatisticsTable(canvas::Canvas& scale, int W2, int H2, const ChartStatistics& s,
                         const std::array<std::string, kChannels>& units)
{
    // Twenty-four rows (two per channel) fit in H2 with some margin; for example, H2 490 gives 20
    // pixels per row, so row 3 starts at 70.
    const double r = H2 / 24.5;
    auto top = [r](int row) { return Round(r * row) + 10; };
    // Columns are fractions of the panel width; for example, W2 200 puts the name at 42, the
    // labels at 76, the values at 100, "Min" at 144 and its value at 164.
    const int xName = Round(0.21 * W2), xLabel = Round(0.38 * W2), xMinLabel = Round(0.72 * W2);
    const int xValue = Round(0.5 * W2), xMin = Round(0.82 * W2);
    for (int c = 0; c < kChannels; ++c) {
        const int row = 2 * c;
        scale.setFontStyle(canvas::FontStyle::Bold);
        scale.setBrushColor(kChannelColors[c]);
        // Channel 4's yellow ground takes grey text; every other name is white.
        scale.setFontColor(c == 4 ? kStatsGrey : 0xFFFFFF);
        scale.TextOut(xName, top(row), std::string(" ") + kChannelNames[c] + ": ");
        scale.setBrushColor(kStatsGrey);
        scale.setFontColor(0xFFFFFF);
        scale.TextOut(xLabel, top(row), "AVG");
        scale.TextOut(xLabel, top(row + 1), "Max");
        scale.TextOut(xMinLabel, top(row + 1), "Min");
        scale.setFontStyle(canvas::FontStyle::Plain);
        scale.setBrushColor(0xFFFFFF);
        scale.setFontColor(0x000000);
        DrawValueText(scale, xValue, top(row), 5, units[c], s.average[c]);
        DrawValueText(scale, xValue, top(row + 1), 5, units[c], s.maximum[c]);
        DrawValueText(scale, xMin, top(row + 1), 5, units[c], s.minimum[c]);
    }
}

ChartDrawResult DrawChart(ChartKind kind, const ChartStateType& state, const RecordControlType& recording,
                          const std::array<std::string, kChannels>& units, const ChartSurfaces& surfaces,
                          toolkit::StatusBar* status)
{
    canvas::Canvas& main = surfaces.main;
    const int W = surfaces.W, H = surfaces.H;
    ChartDrawResult result;
    // No figures until points are counted.
    for (auto* figures : {&result.statistics.average, &result.statistics.maximum, &result.statistics.minimum})
        figures->fill(std::numeric_limits<double>::quiet_NaN());

    // Background and grid.
    // Only the part the paint box shows is filled: the rest is never copied.
    main.setBrushColor(kChartBackground);
    main.FillRect({0, 0, std::min(W + 1, main.width()), std::min(H + 1, main.height())});
    main.setFontSize(8);
    main.setPenColor(kChartGrid);
    main.setPenWidth(1);
    main.setPenStyle(canvas::PenStyle::Dot);
    for (int i = 0; i <= 10; ++i) {
        // Eleven lines span H - 32 with 16-pixel margins; for example, H 432 gives lines at 16,
        // 56, ..., 416.
        const int y = Round((H - 32) * i / 10.0) + 16;
        main.MoveTo(0, y);
        main.LineTo(W, y);
    }
    // Vertical lines come every 20 pixels; only the Record chart shifts them by GridPhase.
    const int phase = kind == ChartKind::Record ? state.GridPhase : 0;
    for (int i = 0; i <= W / 20; ++i) {
        const int x = 20 * i + phase;
        main.MoveTo(x, 16);
        main.LineTo(x, H - 16);
    }

    // Traces: the newest shown sample at x 0, older ones to the right.
    const int samples = ChartSamples(kind, recording);
    // These floors keep the division below defined and every sample index within the data.
    const int step = std::max(1, state.DisplayStep);
    const int offset = std::max(0, state.ScrollOffset);
    // With fewer than two samples nothing is traced, the figures stay NaN and the status panels
    // are not written.
    if (samples > 1) {
        const int last = samples - 1;
        // n is the number of columns, capped at W. For example, samples 1000, offset 10, step 3
        // and W 800 give last 999 and n = 989 / 3 + 1 = 330, so oldest = 999 - (10 + 3 * 329) = 2.
        // When offset exceeds last, n is 0.
        const int n = last < offset ? 0 : std::min((last - offset) / step + 1, std::max(W, 0));
        result.points = n;
        if (n > 0) {
            result.newest = last - offset;
            result.oldest = last - (offset + step * (n - 1));
        }
        // k maps 500 scaled units onto the full plot height H - 32.
        const double k = (H - 32) / 500.0;
        // The rows of channel c sit in one block, starting at c * n.
        std::vector<int> ys(static_cast<std::size_t>(n) * kChannels);
        for (int c = 0; c < kChannels; ++c) {
            const float* values = recording.Values[c].data();
            int* y = ys.data() + static_cast<std::size_t>(c) * n;
            double sum = 0, maximum = 0, minimum = 9999999999.0;
            int counted = 0;
            bool above = false, below = false;
            for (int g = 0; g < n; ++g) {
                // This index is never below 0, because step * (n - 1) is at most last - offset.
                const double raw = values[last - (offset + step * g)];
                if (std::isnan(raw)) {
                    // Not refreshed: a gap in the trace, left out of the figures.
                    y[g] = kNoPoint;
                    continue;
                }
                ++counted;
                sum += raw;
                maximum = std::max(maximum, raw);
                minimum = std::min(minimum, raw);
                const int p = ScaledPixels(raw * state.ScaleFactor[c] * k);
                int row;
                // For example, with H 432 and p 200: mode 0 (baseline at the bottom margin) gives
                // row 216; mode 1 (baseline at mid-height, half scale) gives 116; mode 2 (baseline
                // at the top margin) gives -184, which is above the chart.
                switch (state.RangeMode) {
                case 1:
                    row = H / 2 - Round(p / 2.0);
                    break;
                case 2:
                    row = 16 - p;
                    break;
                default:
                    row = (H - 16) - p;
                    break;
                }
                y[g] = row;
                // Rows outside 0..H set the flags that select this channel's arrowheads.
                above = above || row < 0;
                below = below || row > H;
            }
            result.statistics.counted[c] = counted;
            if (counted > 0) {
                result.statistics.average[c] = sum / counted;
                result.statistics.maximum[c] = maximum;
                result.statistics.minimum[c] = minimum;
            }
            // Figures are kept for hidden channels too; only shown channels with a number are
            // drawn, and for the others penTop stays 0 and traced stays false.
            if (counted > 0 && state.ChannelShown[c]) {
                main.setPenStyle(canvas::PenStyle::Solid);
                result.penTop[c] =
                    DrawChannelTrace(main, W, H, kChannelColors[c], kMarkPositions[c], above, below, y, n);
                result.traced[c] = true;
            }
        }
        if (status) {
            status->setPanelText(2, std::string(kind == ChartKind::Open ? "Display Step:" : "Dispaly Step:") +
                                        std::to_string(step));
            status->setPanelText(3, "Dispaly Length:" + std::to_string(n));
            // Times is indexed only when n > 0, because oldest and newest are -1 otherwise.
            status->setPanelText(4, n > 0 ? "Start:" + DateTimeText(recording.Times[result.oldest]) : "Start:");
            status->setPanelText(5, n > 0 ? "End:" + DateTimeText(recording.Times[result.newest]) : "End:");
            status->setPanelText(6, "Total records:" + std::to_string(samples));
        }
    }

    // The percentage scale of the right-hand panel.
    canvas::Canvas& scale = surfaces.scale;
    scale.setBrushColor(0xFFFFFF);
    scale.FillRect({0, 0, std::min(surfaces.W2 + 1, scale.width()), std::min(surfaces.H2 + 1, scale.height())});
    scale.setPenColor(0x000000);
    scale.setPenWidth(1);
    scale.setPenStyle(canvas::PenStyle::Solid);
    scale.setFontColor(0x000000);
    scale.setFontSize(8);
    scale.setFontStyle(canvas::FontStyle::Plain);
    for (int i = 0; i <= 50; ++i) {
        // The scale uses the main chart's H, so every fifth of its 51 ticks lines up with one of
        // the 11 grid lines.
        const int y = Round((H - 32) * i / 50.0) + 16;
        if (i % 5 == 0) {
            scale.MoveTo(3, y);
            scale.LineTo(13, y);
            // Mode 0 runs from 100 at the top to 0; mode 1 runs from 100 to -100 in steps of 20;
            // mode 2 runs from 0 to 100 and is labelled with a minus sign.
            const int percent = state.RangeMode == 1 ? 100 - 4 * i : state.RangeMode == 2 ? 2 * i : 100 - 2 * i;
            char label[16];
            std::snprintf(label, sizeof label, "%s%d%%", RangeLabelSign(state.RangeMode), percent);
            scale.TextOut(20, y - 6, label);
        } else {
            scale.MoveTo(7, y);
            scale.LineTo(13, y);
        }
    }
    scale.setPenWidth(2);
    scale.MoveTo(13, 16);
    scale.LineTo(13, H - 16);
    // The table is drawn only when the panel is wider than 150 pixels.
    if (surfaces.W2 > 150)
        DrawStatisticsTable(scale, surfaces.W2, surfaces.H2, result.statistics, units);
    return result;
}

void DrawPenMarker(canvas::Canvas& surface, int x, int y, canvas::Color color)
{
    surface.setBrushColor(0xFFFFFF);
    // The whole 25 x 14 box is cleared to white before the nib is drawn.
    surface.FillRect({x, y, x + kPenImageWidth, y + kPenImageHeight});
    // The nib: a body from the left to a point at the right, outlined in black, with
    // the channel colour inside and a slit along its middle.
    surface.setPenStyle(canvas::PenStyle::Solid);
    surface.setPenWidth(1);
    surface.setPenColor(0x000000);
    surface.setBrushColor(color);
    surface.Polygon({{x + 1, y + 2}, {x + 15, y + 2}, {x + 23, y + 7}, {x + 15, y + 11}, {x + 1, y + 11}});
    surface.setPenColor(0x000000);
    // The slit runs along the nib's centre row, y + 7, out to its point at x + 23.
    surface.MoveTo(x + 14, y + 7);
    surface.LineTo(x + 23, y + 7);
    surface.setBrushColor(0xFFFFFF);
    // A small white ellipse near the slit's start shows the ground through the nib.
    surface.Ellipse(x + 11, y + 5, x + 15, y + 9);
}

} // namespace recorder
