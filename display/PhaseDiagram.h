#pragma once
#include "display/CanvasNames.h"
#include "display/DisplayControl.h"
#include "protocol/SamplingData.h"

namespace display {

// Fixed colours of the phase arrows, independent of the display settings.
constexpr Color kPhaseColorU1 = 0x00D7FF; // gold
constexpr Color kPhaseColorU2 = 0x008000; // dark green
constexpr Color kPhaseColorU3 = 0x0000FF; // red
constexpr Color kPhaseColorI1 = 0xFFFF00; // cyan
constexpr Color kPhaseColorI2 = 0xFF0000; // blue
constexpr Color kPhaseColorI3 = 0x00FF00; // bright green

// The vector diagram of a measurement in R: a graduated circle with an arrow for every
// selected input (0 degrees to the right, counter-clockwise positive), the largest
// voltage reaching the outer circle and the largest current the inner one at 80% of the
// radius; peak and angle of every selected input on the left; trigger, frequency,
// line-to-line voltages and total power factor on the right; the waveform view's header
// above R and its status line, with the fixed bandwidth, below it. The texts use the
// surface's current font size.
void PrintDeg(Canvas& CanvasPIC, Rect myRect, const DisplayControlType& D_Control,
              const protocol::SamplingDataType& Data);

} // namespace display
