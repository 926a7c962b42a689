#pragma once
#include <cstdint>

namespace display {

// Navigation and display state that every view of the analyzer receives by value.
// The analyzer's start-up creates it and the software settings set its colours.
struct DisplayControlType {
    std::uint16_t First_level_menu = 2;     // ribbon page: 0 Help, 1 Options, 2 Measure, 3 Record
    std::uint16_t Second_level_menu = 0;
    std::uint16_t Page_0_Second_level = 1;  // Help: 1 About, 2 user manual
    std::uint16_t Page_1_Second_level = 0;  // Options: 0 instrument settings, 1 software settings
    // Colours are 0x00BBGGRR. They start as the settings page's factory colours, so
    // the views are readable even before (or without) the settings being applied.
    std::int32_t BackgroundColor = 0x010200;   // near-black
    std::int32_t ScaleColor = 0xC0C0C0;        // silver
    std::int32_t CH1_VoltageColor = 0x00D7FF;  // gold
    std::int32_t CH2_VoltageColor = 0x008000;  // green
    std::int32_t CH3_VoltageColor = 0x0000FF;  // red
    std::int32_t CH1_CurrentColor = 0xFFFF00;  // cyan
    std::int32_t CH2_CurrentColor = 0xFF0000;  // blue
    std::int32_t CH3_CurrentColor = 0x00FF00;  // lime
    std::int32_t ZonghecanshuColor = 0x808000; // teal
    bool Range_and_filter_display = false;
    bool PowerDisplay_Display = false;
    std::int32_t WaveWidth = 0;
    std::int32_t WaveHeight = 0;
    std::int32_t PenWidth = 1;
    std::int32_t Display_THD_Index = 0;
    std::int32_t Display_Wave_Deg_Index = 0;
    std::int32_t Display_WAVE_U1_Index = 1;
    std::int32_t Display_WAVE_U2_Index = 1;
    std::int32_t Display_WAVE_U3_Index = 1;
    std::int32_t Display_WAVE_I1_Index = 1;
    std::int32_t Display_WAVE_I2_Index = 1;
    std::int32_t Display_WAVE_I3_Index = 1;
    std::int32_t Display_WAVE_ALL_Index = 1;
    std::int32_t Display_AH_Index = 0;
    std::int32_t Font1 = 8;
    std::int32_t Font2 = 10;
    std::int32_t Font3 = 11;
    std::int32_t Font4 = 12;
    std::int32_t Font5 = 14;
    std::int32_t Font6 = 16;
};

} // namespace display
