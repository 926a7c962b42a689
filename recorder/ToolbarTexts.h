#pragma once

namespace recorder {

// The toolbar texts: their keys in section "Toolbar" of the language files and the
// English texts the buttons show until a language file gives its own (or where it has
// none). In order: the command buttons (New, Open, the sampling and recording buttons),
// the charts' buttons (Newer, Older, Step -, Step +) and those four buttons' hints.
struct ToolbarText {
    const char *key;
    const char *english;
};
inline constexpr char kToolbarSection[] = "Toolbar";
inline constexpr ToolbarText kToolbarTexts[15] = {
    {"New", "New"},
    {"Open", "Open"},
    {"Single_sampling", "Single sampling"},
    {"Continuous_sampling", "Continuous sampling"},
    {"Stop_sampling", "Stop sampling"},
    {"Start_recording", "Start recording"},
    {"Stop_recording", "Stop recording"},
    {"Newer", "Newer"},
    {"Older", "Older"},
    {"Step_down", "Step -"},
    {"Step_up", "Step +"},
    {"Newer_hint", "Show newer samples (300 back towards the newest)"},
    {"Older_hint", "Show older samples (500 further back)"},
    {"Step_down_hint", "Fewer samples per pixel"},
    {"Step_up_hint", "More samples per pixel"},
};
inline constexpr int kFirstChartButtonText = 7;
inline constexpr int kFirstChartHintText = 11;

} // namespace recorder
