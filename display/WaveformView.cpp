/*
 * Draws the waveform pane of a measurement and the header and status line it shares with the phase
 * diagram, and maps clicks on that pane back to the header's selectors. DisplaySamplingWave draws
 * the grid, then each trace whose flag is 1 through DrawTrace, then calls DrawWaveHeader and
 * DrawWaveStatusLine. Those two place their text around the plot rectangle using the font height,
 * which Canvas reports as a negative number. WaveSelectorBox and WaveHeaderClick both split a
 * width into ninths and put U1 in the third. Fractional positions become pixels through RoundInt
 * and TruncInt.
 */
#include "display/WaveformView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "canvas/PrintText.h"
#include "display/ViewMath.h"

namespace display {

namespace {

// Captions in WaveSelector order. The header loop takes caption, colour and flag from the same
// index i, so these three tables must keep one order.
const char* const kSelectorCaption[kWaveSelectors] = {" U1 ", " U2 ", " U3 ", " I1 ",
                                                      " I2 ", " I3 ", " ALL "};

// Box colours in WaveSelector order; ALL takes ZonghecanshuColor.
std::array<Color, kWaveSelectors> SelectorColors(const DisplayControlType& d)
{
    return {d.CH1_VoltageColor, d.CH2_VoltageColor, d.CH3_VoltageColor, d.CH1_CurrentColor,
            d.CH2_CurrentColor, d.CH3_CurrentColor, d.ZonghecanshuColor};
}

// Selection flags in WaveSelector order; only the value 1 counts as selected.
std::array<std::int32_t, kWaveSelectors> SelectorFlags(const DisplayControlType& d)
{
    return {d.Display_WAVE_U1_Index, d.Display_WAVE_U2_Index, d.Display_WAVE_U3_Index,
            d.Display_WAVE_I1_Index, d.Display_WAVE_I2_Index, d.Display_WAVE_I3_Index,
            d.Display_WAVE_ALL_Index};
}

// Inverted tag: text in the background colour on a ScaleColor brush, used for labels and for
// selected captions.
void InverseTag(Canvas& c, const DisplayControlType& d, int x, int y, const std::string& text)
{
    c.setFontColor(d.BackgroundColor);
    c.setBrushColor(d.ScaleColor);
    c.TextOut(x, y, text);
}

// Plain tag: text in the given colour on the background brush.
void ValueTag(Canvas& c, const DisplayControlType& d, Color color, int x, int y,
              const std::string& text)
{
    c.setFontColor(color);
    c.setBrushColor(d.BackgroundColor);
    c.TextOut(x, y, text);
}

struct Trace {
    std::int32_t flag;
    const std::int16_t* samples;
    Color color;
};

// Draws one trace from the left edge L, with sample k at L + step * (k + 1), so n samples with
// step W / n end at the right edge. Samples are plotted upward from the centre line. scale belongs
// to the caller and carries over from trace to trace.
void DrawTrace(Canvas& c, const Trace& trace, int n, int L, int T, int H, double step,
               double& scale)
{
    // With T = 0 and H = 400 the centre is 200 and the scale below is (200 - 0 - 50) / peak, so
    // the largest sample lies 150 pixels, three divisions of 50, from the centre.
    const int centre = T + TruncInt(H / 2.0);
    int peak = 0;
    for (int k = 0; k < n; ++k)
        peak = std::max(peak, std::abs(static_cast<int>(trace.samples[k])));
    // Every trace fills three of the four divisions above the centre; a silent trace
    // keeps the scale of the one before.
    if (peak != 0)
        scale = (centre - T - H / 8.0) / peak;
    c.setPenColor(trace.color);
    // Sample 0 starts the line at the left edge, and the first LineTo draws it again one step to
    // the right.
    c.MoveTo(L, centre - RoundInt(trace.samples[0] * scale));
    double x = 0;
    for (int k = 0; k < n; ++k) {
        x += step;
        c.LineTo(L + RoundInt(x), centre - RoundInt(trace.samples[k] * scale));
    }
}

} // namespace

int DrawnSampleCount(std::uint16_t SamplingNumber)
{
    return std::min<int>(SamplingNumber, protocol::kSamplesPerSignal);
}

std::string TimePerDivisionText(float U1_Frequency)
{
    // Zero, negative and very low frequencies take the fixed text, which also keeps the division
    // below from dividing by zero.
    if (U1_Frequency <= 0.4f)
        return "4ms ";
    // 0.2 / f seconds is a fifth of a period; times 100000 it is in hundredths of a millisecond,
    // rounded and then divided by 100. At 60 Hz, 333.33 rounds to 333 and gives 3.33.
    return ShortestText(std::nearbyint(0.2 / U1_Frequency * 100000) / 100) + "ms ";
}

std::string RangeStatusText(std::uint8_t Error_code, std::uint8_t Auto_Range)
{
    // Bit 0 flags voltage overflow and bit 1 current overflow; both set give 3. Any overflow is
    // shown instead of the range mode.
    switch (Error_code & 0x03) {
    case 1: return "U Overflow";
    case 2: return "I Overflow";
    case 3: return "U&I Overflow";
    default: return Auto_Range != 0 ? "Manual Range" : "Auto Range";
    }
}

Rect WaveSelectorBox(Rect R, int fontHeight, WaveSelector selector)
{
    // The offset of 2 puts U1 in the third ninth: with a width of 900, U1 starts at 200 and ALL (6
    // + 2) at 800.
    const int k = static_cast<int>(selector) + 2;
    const int side = std::abs(fontHeight);
    const int left = R.Left + RoundInt(R.Width() / 9.0 * k);
    // fontHeight is negative, so the box sits above R: with -20, top is R.Top - 20 - 6 = R.Top -
    // 26 and side is 20.
    const int top = R.Top + fontHeight + RoundInt(0.3 * fontHeight);
    return {left, top, left + side, top + side};
}

WaveClickTarget WaveHeaderClick(int x, int y, int paneWidth, int paneHeight)
{
    // A click left of x = 56 does nothing at any height, even below the header.
    if (x < 56)
        return WaveClickTarget::None;
    // a is the width of one ninth: a pane 1000 wide gives 970 / 9 = 107.78.
    const double a = RoundInt(0.97 * paneWidth) / 9.0;
    const int band = RoundInt(0.08 * paneHeight);
    // In a pane 600 high the band is 48, so any y of 49 or more switches the view.
    if (y > band)
        return WaveClickTarget::BelowHeader;
    // x <= 2a keeps the first two ninths inert, so column below is at least 2; a <= 0 also guards
    // the division by a.
    if (y == band || a <= 0 || x <= 2 * a)
        return WaveClickTarget::None;
    // With a = 107.78, x = 300 gives column 2 (U1) and x = 900 gives column 8 (All).
    const int column = static_cast<int>(std::floor(x / a));
    if (column >= 8)
        return WaveClickTarget::All;
    // Works only while U1 to I3 follow each other in WaveClickTarget.
    return static_cast<WaveClickTarget>(static_cast<int>(WaveClickTarget::U1) + column - 2);
}

void DrawWaveHeader(Canvas& CanvasPIC, Rect myRect, const DisplayControlType& D_Control)
{
    Canvas& c = CanvasPIC;
    const DisplayControlType& d = D_Control;
    const int L = myRect.Left;
    const int T = myRect.Top;

    c.setFontSize(d.Font2);
    c.setFontStyle(FontStyle::BoldItalic);
    int h = c.fontHeight();
    InverseTag(c, d, L, T + h + h / 3, " Vexlo ");

    c.setFontSize(d.Font1);
    c.setFontStyle(FontStyle::Bold);
    h = c.fontHeight();
    const int side = std::abs(h);
    const auto colors = SelectorColors(d);
    const auto flags = SelectorFlags(d);
    // Caption row: with h = -20 it is T - 28, two pixels above the box tops at T - 26.
    const int tickY = T + h + RoundInt(0.4 * h);
    for (int i = 0; i < kWaveSelectors; ++i) {
        const Rect box = WaveSelectorBox(myRect, h, static_cast<WaveSelector>(i));
        c.setBrushColor(colors[i]);
        c.FillRect(box);
        const int captionX = box.Left + TruncInt(1.5 * side);
        if (flags[i] == 1) {
            c.setFontColor(d.ScaleColor);
            // A selected box gets a tick written at its left edge, and its caption is inverted.
            c.TextOut(box.Left, tickY, "\u221A ");
            InverseTag(c, d, captionX, tickY, kSelectorCaption[i]);
        } else {
            ValueTag(c, d, d.ScaleColor, captionX, tickY, kSelectorCaption[i]);
        }
    }
}

void DrawWaveStatusLine(Canvas& CanvasPIC, Rect myRect, const DisplayControlType& D_Control,
                        const protocol::SamplingDataType& Data, StatusLineFirst first)
{
    Canvas& c = CanvasPIC;
    const DisplayControlType& d = D_Control;
    const int L = myRect.Left;
    const int T = myRect.Top;
    const int W = myRect.Width();
    const int H = myRect.Height();

    // H / 6.0 * 6 is H, so the line sits H / 75 below the plot: with H = 600 it is at T + 608.
    const int y = T + RoundInt(H / 6.0 * 6) + H / 75;
    c.setFontStyle(FontStyle::Bold);
    c.setFontSize(d.Font1);
    const int h = c.fontHeight();

    if (first == StatusLineFirst::TimeBase) {
        InverseTag(c, d, L, y, "SEC/DIV");
        // h is negative, so L - 5 * h puts the value right of its label: with h = -20 it is at L +
        // 100.
        ValueTag(c, d, d.ScaleColor, L - 5 * h, y, TimePerDivisionText(Data.U1_Frequency));
    } else {
        InverseTag(c, d, L, y, "Bndwidth ");
        ValueTag(c, d, d.ScaleColor, L + RoundInt(0.1 * W / 4) - 5 * h, y, "5KHZ ");
    }

    const int xU = L + RoundInt(W / 4.0);
    InverseTag(c, d, xU, y, "U-Range ");
    // Ranges are shown counted from 1. The three channel values sit 5, 7 and 9 font heights right
    // of the label.
    ValueTag(c, d, d.CH1_VoltageColor, xU - 5 * h, y, std::to_string(Data.U1_Range + 1));
    ValueTag(c, d, d.CH2_VoltageColor, xU - 7 * h, y, std::to_string(Data.U2_Range + 1));
    ValueTag(c, d, d.CH3_VoltageColor, xU - 9 * h, y, std::to_string(Data.U3_Range + 1));

    const int xI = L + RoundInt(2 * W / 4.0);
    InverseTag(c, d, xI, y, "I-Range ");
    ValueTag(c, d, d.CH1_CurrentColor, xI - 5 * h, y, std::to_string(Data.I1_Range + 1));
    ValueTag(c, d, d.CH2_CurrentColor, xI - 7 * h, y, std::to_string(Data.I2_Range + 1));
    ValueTag(c, d, d.CH3_CurrentColor, xI - 9 * h, y, std::to_string(Data.I3_Range + 1));

    const int xS = L + RoundInt(3 * W / 4.0);
    InverseTag(c, d, xS, y, "Status ");
    ValueTag(c, d, d.ScaleColor, xS - 4 * h, y, RangeStatusText(Data.Error_code, Data.Auto_Range));
}

void DisplaySamplingWave(Canvas& CanvasPIC, Rect myRect, const DisplayControlType& D_Control,
                         const protocol::SamplingDataType& Data)
{
    Canvas& c = CanvasPIC;
    const DisplayControlType& d = D_Control;
    const int L = myRect.Left;
    const int T = myRect.Top;
    const int W = myRect.Width();
    const int H = myRect.Height();
    // Half-length of the centre-line ticks: 1% of the height.
    const int s = RoundInt(H * 0.01);

    // The brush the refresh filled the surface with: dotted-line gaps in the background.
    c.setBrushColor(d.BackgroundColor);

    // Grid of 10 x 8 divisions with ticks on the centre lines.
    c.setPenColor(d.ScaleColor);
    c.setPenWidth(1);
    for (int i = 0; i <= 8; ++i) {
        // Nine dotted lines mark eight divisions. Each division but the last also gets a solid
        // tick on the vertical centre line, halfway down (H / 16).
        const int y = T + TruncInt(H * i / 8.0);
        c.setPenStyle(PenStyle::Dot);
        c.MoveTo(L, y);
        c.LineTo(L + W, y);
        if (i < 8) {
            const int tickY = T + TruncInt(H * i / 8.0 + H * 0.0625);
            c.setPenStyle(PenStyle::Solid);
            c.MoveTo(L + TruncInt(W / 2.0) - s + 1, tickY);
            c.LineTo(L + TruncInt(W / 2.0) + s, tickY);
        }
    }
    for (int j = 0; j <= 10; ++j) {
        // Eleven dotted lines mark ten divisions, with ticks on the horizontal centre line at half
        // divisions (W / 20).
        const int x = L + TruncInt(W * j / 10.0);
        c.setPenStyle(PenStyle::Dot);
        c.MoveTo(x, T);
        c.LineTo(x, T + H);
        if (j < 10) {
            const int tickX = L + TruncInt(W * j / 10.0 + W / 20.0);
            c.setPenStyle(PenStyle::Solid);
            c.MoveTo(tickX, T + TruncInt(H / 2.0) - s + 1);
            c.LineTo(tickX, T + TruncInt(H / 2.0) + s);
        }
    }

    // Traces, currents first so that the voltages lie on top.
    const int n = DrawnSampleCount(Data.SamplingNumber);
    // The 1.0 used with no samples only avoids dividing by zero; DrawTrace then draws no line.
    const double step = n == 0 ? 1.0 : static_cast<double>(W) / n;
    // One scale serves every trace in turn, so a silent first trace is drawn at scale 1.0.
    double scale = 1.0;
    const Trace traces[] = {
        {d.Display_WAVE_I1_Index, Data.i1_Sampling, d.CH1_CurrentColor},
        {d.Display_WAVE_I2_Index, Data.i2_Sampling, d.CH2_CurrentColor},
        {d.Display_WAVE_I3_Index, Data.i3_Sampling, d.CH3_CurrentColor},
        {d.Display_WAVE_U1_Index, Data.u1_Sampling, d.CH1_VoltageColor},
        {d.Display_WAVE_U2_Index, Data.u2_Sampling, d.CH2_VoltageColor},
        {d.Display_WAVE_U3_Index, Data.u3_Sampling, d.CH3_VoltageColor},
    };
    c.setPenStyle(PenStyle::Solid);
    c.setPenWidth(d.PenWidth);
    for (const Trace& trace : traces)
        if (trace.flag == 1)
            DrawTrace(c, trace, n, L, T, H, step, scale);
    // The pen goes back to width 1 for the header and status line.
    c.setPenWidth(1);

    DrawWaveHeader(c, myRect, d);
    DrawWaveStatusLine(c, myRect, d, Data, StatusLineFirst::TimeBase);

    // Trigger source and frequency at the top right.
    const int x = TruncInt(W - W / 4.0);
    c.setFontColor(d.ScaleColor);
    // Trigger values of 3 and up name I1 and the rest name U1; the two notes sit at slightly
    // different heights.
    if (Data.Trigger >= 3)
        c.TextOut(x, T + TruncInt(1.2 * H / 20), "Trigger :  I1");
    else
        c.TextOut(x, T + TruncInt(H / 20.0), "Trigger :  U1");
    c.TextOut(x, T + TruncInt(2.7 * H / 20),
              "Frequency : " + RoundedText(Data.U1_Frequency, 3) + " Hz");
}

} // namespace display
