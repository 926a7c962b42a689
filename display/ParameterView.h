#pragma once
#include <cstdint>
#include <string>

#include "display/CanvasNames.h"
#include "display/DisplayControl.h"
#include "protocol/InstrumentSettings.h"
#include "protocol/SamplingData.h"

namespace display {

// The name of a wiring code: 0 "1P2W", 1 "3P3W", 2 "3P4W", 3 "3PT3CT"; "" for any other.
std::string WiringName(std::uint8_t Wiring);

// Caption of the distortion rows: " THD-R" when bit 7 of Error_code is set (the
// instrument sends THD-R values), " THD-F" otherwise.
std::string ThdCaption(std::uint8_t Error_code);

// The table of measured quantities of one measurement in the rectangle R: voltages,
// currents, powers, power factors and distortion per channel, and the totals and energy
// integral (or, for 1P2W, the crest factors). The channel caption bars are drawn above
// R and the footer with wiring, PT, CT and stop time below it, so the caller leaves
// margins (the live view passes 1% to 99% of the pane's width and 7% to 94% of its
// height). PT, CT and StopTime come from the instrument's measuring set-up; without it
// they read as those of a set-up not yet read from the instrument (all zero).
void DisplayParameters(Canvas& CanvasPIC, Rect myRect, const DisplayControlType& D_Control,
                       const protocol::SamplingDataType& Data,
                       const protocol::Instrument_SetDataType& Instrument_SetData = {});

} // namespace display
