#pragma once
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "recorder/Records.h"
#include "recorder/chart/ChartState.h"

namespace toolkit {
class StatusBar;
}

namespace recorder {

// The Record chart shows the live recording, the Open chart an opened file.
enum class ChartKind { Record, Open };

// Samples a chart can show: the live recording's Count, or every sample of an opened
// file (its LastIndex + 1); never more than the arrays hold, 0 when inactive.
int ChartSamples(ChartKind kind, const RecordControlType& recording);

// Per-channel figures over the points shown that hold a number: samples that are no
// number (NaN: the channel was not refreshed) are left out. The maximum starts from 0 and
// the minimum from 9999999999; `counted` says how many points the figures cover. A
// channel with none has no figures: all three are NaN, which the table shows as
// kNoValueText.
struct ChartStatistics {
    std::array<double, kChannels> average{};
    std::array<double, kChannels> maximum{};
    std::array<double, kChannels> minimum{};
    std::array<int, kChannels> counted{};
};

// A row of DrawChannelTrace's points that has no value: the trace leaves a gap there.
inline constexpr int kNoPoint = std::numeric_limits<int>::min();

// What one draw showed.
struct ChartDrawResult {
    int points = 0;                      // n: pixel columns drawn
    int newest = -1;                     // sample at x 0
    int oldest = -1;                     // sample at x n - 1
    std::array<int, kChannels> penTop{}; // top of each drawn trace's pen image
    std::array<bool, kChannels> traced{};
    ChartStatistics statistics;
};

// One chart's two surfaces and the sizes of the paint boxes they are copied to.
struct ChartSurfaces {
    canvas::Canvas& main; // the chart: W x H used of it
    int W;
    int H;
    canvas::Canvas& scale; // the right-hand panel: W2 x H2 used of it
    int W2;
    int H2;
};

// Draws one trace of n points (x 0 .. n - 1) in `color`, width 2, with an arrowhead at
// W - m along the top edge when `above` and along the bottom when `below`. A point whose
// row is kNoPoint breaks the trace: no line runs to or from it and nothing is drawn in
// its column; a point with gaps on both sides is drawn as a mark one pixel wide and two
// high, the height of the trace's line. Without gaps the whole trace is one Trace.
// Returns the top of the 14-pixel pen image centred on the first point that has a row
// (the newest value drawn), or kNoPoint when no point has one.
int DrawChannelTrace(canvas::Canvas& surface, int W, int H, canvas::Color color, int m, bool above, bool below,
                     const int* y, int n);

// Draws the whole chart: grid and traces on the main surface, the percentage scale and
// (when the right panel is wider than 150 pixels) the statistics table on the scale
// surface, and writes status panels 2 .. 6 when there is data to show. `units` are the
// units of the statistics table.
ChartDrawResult DrawChart(ChartKind kind, const ChartStateType& state, const RecordControlType& recording,
                          const std::array<std::string, kChannels>& units, const ChartSurfaces& surfaces,
                          toolkit::StatusBar* status);

// The statistics table on the scale surface (W2 x H2), two rows per channel.
void DrawStatisticsTable(canvas::Canvas& scale, int W2, int H2, const ChartStatistics& statistics,
                         const std::array<std::string, kChannels>& units);

// The pen marker of a pen image: a small pen nib in `color` whose point is at the
// right, in a 25 x 14 box with its top-left corner at (x, y) on a white ground.
void DrawPenMarker(canvas::Canvas& surface, int x, int y, canvas::Color color);

} // namespace recorder
