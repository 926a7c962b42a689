#pragma once
#include <cstdint>
#include <string>

#include "display/CanvasNames.h"
#include "display/DisplayControl.h"
#include "protocol/SamplingData.h"

namespace display {

// Samples drawn per trace: SamplingNumber, at most the 512 a measurement holds.
int DrawnSampleCount(std::uint16_t SamplingNumber);

// Time per division of the status line: "4ms " at 50 Hz and for any frequency of 0.4 Hz
// or less, otherwise milliseconds of a fifth of a period with two decimals at most
// ("3.33ms " at 60 Hz). The ten divisions hold two periods.
std::string TimePerDivisionText(float U1_Frequency);

// Range status of the status line from the low two bits of Error_code: "U Overflow",
// "I Overflow", "U&I Overflow", or without overflow "Manual Range" when Auto_Range is
// not 0 and "Auto Range" when it is.
std::string RangeStatusText(std::uint8_t Error_code, std::uint8_t Auto_Range);

// The seven selectors of the header, in drawing order.
enum class WaveSelector { U1, U2, U3, I1, I2, I3, All };
constexpr int kWaveSelectors = 7;

// The square of a header selector as drawn above the plot rectangle R, for the pixel
// height of the header font (negative, as Canvas::fontHeight gives it).
Rect WaveSelectorBox(Rect R, int fontHeight, WaveSelector selector);

// Where a left click on the waveform / phase-diagram pane of the given size lands: a
// header selector, the area below the header (which switches between waveform and phase
// diagram), or nothing. Clicks left of 56 pixels and on the header band's lower edge do
// nothing. The header band is the top 8% of the pane; its columns are ninths of 97% of
// the pane's width, the third to the eighth for U1 ... I3 and all from the ninth on for
// ALL.
enum class WaveClickTarget { None, U1, U2, U3, I1, I2, I3, All, BelowHeader };
WaveClickTarget WaveHeaderClick(int x, int y, int paneWidth, int paneHeight);

// The header above R shared with the phase diagram: the brand tag and the seven
// selector boxes, each ticked and its caption inverted when its flag is 1.
void DrawWaveHeader(Canvas& CanvasPIC, Rect myRect, const DisplayControlType& D_Control);

// The status line below R shared with the phase diagram: time base (or, for the phase
// diagram, the fixed bandwidth), voltage and current ranges, range status.
enum class StatusLineFirst { TimeBase, Bandwidth };
void DrawWaveStatusLine(Canvas& CanvasPIC, Rect myRect, const DisplayControlType& D_Control,
                        const protocol::SamplingDataType& Data, StatusLineFirst first);

// The sampled waveforms of a measurement on an oscilloscope grid of 10 x 8 divisions in
// R, each selected trace stretched to three divisions above the centre, with the header
// above R, the status line below it and the trigger and frequency notes at the top
// right. The caller leaves margins (the live view: 1% to 99% of the pane's width, 7% to
// 94% of its height).
void DisplaySamplingWave(Canvas& CanvasPIC, Rect myRect, const DisplayControlType& D_Control,
                         const protocol::SamplingDataType& Data);

} // namespace display
