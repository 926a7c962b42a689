#pragma once
#include <array>
#include <cstdint>

#include "canvas/Canvas.h"
#include "recorder/Records.h"

namespace recorder {

// Display state of one chart (the Record chart and the Open chart each have one).
struct ChartStateType {
    std::int32_t DisplayStep = 1;  // samples per pixel column (>= 1)
    std::int32_t ScrollOffset = 0; // samples skipped from the newest end
    std::int32_t RangeMode = 0;    // 0 positive, 1 positive and negative, 2 negative
    std::int32_t GridPhase = 0;    // x offset of the vertical grid (Record chart 0 .. 19)
    std::array<float, kChannels> ScaleFactor{2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f};
    std::array<std::int32_t, kChannels> ChannelShown{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<std::uint8_t, kChannels> ScaleIndex{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    bool StatsShown = false; // right-hand panel widened
};

// The factors the scale buttons step through.
inline constexpr std::array<float, 21> ScaleTable{0.001f, 0.005f, 0.01f,  0.025f,  0.05f,   0.1f,    0.25f,
                                                  0.5f,   1.0f,   2.5f,   5.0f,    10.0f,   25.0f,   50.0f,
                                                  100.0f, 250.0f, 500.0f, 1000.0f, 2500.0f, 5000.0f, 10000.0f};

// Channel colours (0x00BBGGRR) of traces, labels and pen images: green, red, blue,
// maroon, yellow, fuchsia, olive, teal, purple, lime, aqua and the highlight blue.
inline constexpr std::array<canvas::Color, kChannels> kChannelColors{0x008000, 0x0000FF, 0xFF0000, 0x000080,
                                                                     0x00FFFF, 0xFF00FF, 0x008080, 0x808000,
                                                                     0x800080, 0x00FF00, 0xFFFF00, 0xD77800};

// The pen images of ChA .. ChL, in the folder PenData (PNG data despite the extension).
inline constexpr std::array<const char*, kChannels> kPenImageNames{
    "green.dat", "red.dat",  "blue.dat",   "maroon.dat", "yellow.dat", "red2.dat",
    "olive.dat", "teal.dat", "purple.dat", "lime.dat",   "aqua.dat",   "highlight.dat"};
inline constexpr int kPenImageWidth = 25;
inline constexpr int kPenImageHeight = 14;

// Where each channel's off-range arrowhead sits, counted from the chart's right edge.
inline constexpr std::array<int, kChannels> kMarkPositions{144, 132, 120, 108, 96, 84, 72, 64, 48, 36, 24, 12};

inline constexpr canvas::Color kChartBackground = 0x000000;
inline constexpr canvas::Color kChartGrid = 0xFFFFFF;
inline constexpr canvas::Color kCursorColor = 0xA4A0A0;
inline constexpr canvas::Color kStatsGrey = 0x808080;

// The channel names of the strips and the statistics table.
inline constexpr std::array<const char*, kChannels> kChannelNames{"ChA", "ChB", "ChC", "ChD", "ChE", "ChF",
                                                                  "ChG", "ChH", "ChI", "ChJ", "ChK", "ChL"};

} // namespace recorder
