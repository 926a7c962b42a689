#pragma once
#include <optional>
#include <string>

#include "display/CanvasNames.h"
#include "display/DisplayControl.h"
#include "protocol/SamplingData.h"

namespace display {

// Twelve harmonic pages, two per input (U1, I1, U2, I2, U3, I3): the even page of an
// input is its bar chart ("Wave"), the odd one its table ("Report").
constexpr int kHarmonicPages = 12;

// "U1 Wave", "U1 Report", "I1 Wave", ... "I3 Report"; "" outside 0 .. 11.
std::string HarmonicPageCaption(int page);

// The colour of a page: the voltage or current colour of its input's channel.
Color HarmonicPageColor(const DisplayControlType& D_Control, int page);

// The check box of a page as drawn above the rectangle R, for the pixel height of the
// check-box font (negative, as Canvas::fontHeight gives it).
Rect HarmonicPageBox(Rect R, int fontHeight, int page);

// The page a left click on the harmonic pane of the given size selects, if any: clicks
// in the top 8% of the pane, right of 56 pixels and of the first of thirteen columns
// over 97% of the pane's width; column k selects page k - 1, and everything from the
// thirteenth column on selects page 11.
std::optional<int> HarmonicHeaderClick(int x, int y, int paneWidth, int paneHeight);

// The harmonic page D_Control.Display_THD_Index of the measurement in R: the spectrum of
// the page's input as a bar chart of harmonics 0 to 50, scaled so that the tallest bar
// reaches the top, or as a table of the RMS value and percentage of fundamental of
// harmonics 0 to 53; above R the twelve page check boxes. An index outside 0 .. 11 draws
// only the check boxes, none selected. DisplayType is not consulted (the live view passes
// the same index); set the page in D_Control.
void DisplayHarmonicWave(Canvas& CanvasPIC, Rect myRect, const DisplayControlType& D_Control,
                         int DisplayType, const protocol::SamplingDataType& Data);

} // namespace display
