/*
 * Draws a phasor diagram of one measurement into a rectangle: a graduated pair of circles, one
 * arrow for each selected voltage and current input, and their readouts. The largest voltage peak
 * and the largest current peak set two separate length scales, so arrows compare magnitudes only
 * within their own kind. Each entry of a local table ties an input's switch, peak, angle, colour,
 * captions and text row together, and one loop draws the arrow and texts of every switched-on
 * entry. The waveform view's header and status line come last, after the pen is put back to the
 * scale settings.
 */
#include "display/PhaseDiagram.h"

#include <cmath>
#include <numbers>
#include <string>

#include "canvas/PrintText.h"
#include "display/ViewMath.h"
#include "display/WaveformView.h"

namespace display {

namespace {

// One input's arrow and readout: only a flag of 1 draws, phase is in degrees, and voltage picks
// the voltage scale instead of the current scale.
struct Arrow {
    std::int32_t flag;
    float peak;
    float phase;
    Color color;
    const char* caption;
    const char* unit;
    int row; // text row, in twentieths of the height
    bool voltage;
};

// Length of a head stroke and its angle to the shaft.
constexpr int kHeadLength = 12;
// Degrees, added to and taken from the shaft's angle for the two head strokes.
constexpr double kHeadAngle = 20.0;

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Largest of three peaks, ignoring values that are not numbers.
double Largest(float a, float b, float c)
{
    // Starts below every number; a NaN compares false with m and never replaces it, so three NaNs
    // leave -INFINITY, which the caller's > 0 test turns into a zero scale.
    double m = -INFINITY;
    for (double v : {a, b, c})
        if (v > m)
            m = v;
    return m;
}

} // namespace

void PrintDeg(Canvas& CanvasPIC, Rect myRect, const DisplayControlType& D_Control,
              const protocol::SamplingDataType& Data)
{
    Canvas& c = CanvasPIC;
    const DisplayControlType& d = D_Control;
    const int L = myRect.Left;
    const int T = myRect.Top;
    const int W = myRect.Width();
    const int H = myRect.Height();

    // Shapes are outlines only; texts in bold at the surface's current size.
    c.setBrushColor(d.BackgroundColor);
    c.setBrushStyle(BrushStyle::Clear);
    c.setFontStyle(FontStyle::Bold);
    c.setFontColor(d.ScaleColor);
    c.setPenColor(d.ScaleColor);
    c.setPenWidth(1);
    c.setPenStyle(PenStyle::Solid);
    const int h = c.fontHeight();

    // The centre's x is half the rectangle's Right coordinate; r is 1/2.2 of the height, which
    // leaves a margin above and below the circle. diameter is rounded on its own and can differ
    // from 2 * r by one pixel.
    const int xc = RoundInt(myRect.Right / 2.0);
    const int yc = T + RoundInt(H / 2.0);
    const int r = RoundInt(H / 2.2);
    const int diameter = RoundInt(2 * H / 2.2);

    // Axes: ten graduations each, long ticks on the even ones, dotted diameters through
    // the centre.
    for (int i = 0; i <= 10; ++i) {
        // Offset o runs from 0 to the diameter, so i = 0 lies at the bottom and right ends of the
        // axes, i = 10 at the top and left, and i = 5 at the centre. Example: H = 440 gives r =
        // 200 and diameter = 400; i = 3 gives o = 120, so y = yc + 80.
        const int o = TruncInt(diameter * i / 10.0);
        const int y = yc + r - o;
        const int x = xc + r - o;
        if (i == 5) {
            c.setPenStyle(PenStyle::Dot);
            c.MoveTo(xc - r, y);
            c.LineTo(xc + r, y);
            c.MoveTo(x, yc - r);
            c.LineTo(x, yc + r);
            c.setPenStyle(PenStyle::Solid);
        } else if (i % 2 == 1) {
            c.MoveTo(xc - 2, y);
            c.LineTo(xc + 3, y);
            c.MoveTo(x, yc - 2);
            c.LineTo(x, yc + 3);
        } else {
            c.MoveTo(xc - 4, y);
            c.LineTo(xc + 4, y);
            c.MoveTo(x, yc - 4);
            c.LineTo(x, yc + 4);
        }
    }

    // The voltage circle and, at 80% of it, the current circle.
    c.Ellipse(xc - r, yc - r, xc + r + 1, yc + r + 1);
    // Inset e pulls the inner circle in by a fifth of r on each side: r = 200 gives e = 40 and an
    // inner radius of 160, the 80% that currentScale maps the largest current to.
    const int e = RoundInt(0.2 * r);
    c.Ellipse(xc - r + e, yc - r + e, xc + r + 1 - e, yc + r + 1 - e);
    const int labelY = yc + TruncInt(h / 1.5);
    c.TextOut(xc + r + TruncInt(0.02 * W), labelY, "0");
    c.TextOut(xc - r - RoundInt(0.05 * W), labelY, "180");

    const double Up = Largest(Data.U1_peak, Data.U2_peak, Data.U3_peak);
    const double Ip = Largest(Data.I1_peak, Data.I2_peak, Data.I3_peak);
    // A zero, negative or all-NaN largest peak gives a zero scale, so every arrow of that kind
    // collapses to the centre instead of dividing by zero.
    const double voltageScale = Up > 0 ? r / Up : 0.0;
    const double currentScale = Ip > 0 ? 0.8 * r / Ip : 0.0;

    // Trigger, frequency, line-to-line voltages and total power factor on the right.
    const int xRight = TruncInt(W - W / 4.0);
    // Trigger values of 3 and above name I1, all lower ones U1; the two texts sit at slightly
    // different heights.
    if (Data.Trigger >= 3)
        c.TextOut(xRight, T + TruncInt(H / 20.0) + 5, "Trigger :  I1");
    else
        c.TextOut(xRight, T + RoundInt(H / 20.0), "Trigger :  U1");
    c.TextOut(xRight, T + RoundInt(2.7 * H / 20),
              "Frequency : " + RoundedText(Data.U1_Frequency, 3) + " Hz");
    c.TextOut(xRight, yc + TruncInt(3.5 * H / 20), "Uac:  " + RoundedText(Data.Uac, 2) + " V");
    c.TextOut(xRight, yc + TruncInt(5.0 * H / 20), "Ubc:  " + RoundedText(Data.Ubc, 2) + " V");
    c.TextOut(xRight, yc + TruncInt(6.5 * H / 20), "Uab:  " + RoundedText(Data.Uab, 2) + " V");
    c.TextOut(xRight, yc + TruncInt(8.0 * H / 20),
              "\u2211 PF: " + RoundedText(Data.Total_PF, 2) + "  ");

    const Arrow arrows[] = {
        {d.Display_WAVE_U1_Index, Data.U1_peak, Data.U1_Phase, kPhaseColorU1, "Ua\uFF1A", " V", 1, true},
        {d.Display_WAVE_U2_Index, Data.U2_peak, Data.U2_Phase, kPhaseColorU2, "Ub\uFF1A", " V", 4, true},
        {d.Display_WAVE_U3_Index, Data.U3_peak, Data.U3_Phase, kPhaseColorU3, "UC\uFF1A", " V", 7, true},
        {d.Display_WAVE_I1_Index, Data.I1_peak, Data.I1_Phase, kPhaseColorI1, "I a\uFF1A", " A", 10, false},
        {d.Display_WAVE_I2_Index, Data.I2_peak, Data.I2_Phase, kPhaseColorI2, "I b\uFF1A", " A", 13, false},
        {d.Display_WAVE_I3_Index, Data.I3_peak, Data.I3_Phase, kPhaseColorI3, "I c\uFF1A", " A", 16, false},
    };
    const int xValue = L + RoundInt(0.06 * W);
    for (const Arrow& a : arrows) {
        if (a.flag != 1)
            continue;
        // A negative peak gives a negative length, which sends the shaft through the centre to the
        // opposite side.
        double length = a.peak * (a.voltage ? voltageScale : currentScale);
        double phi = Radians(a.phase);
        // A peak or angle that is not a number has no direction: the arrow collapses.
        if (!std::isfinite(length) || !std::isfinite(phi))
            length = phi = 0;
        const int l = RoundInt(length);
        // Screen y grows downward, so the sine is subtracted to make positive angles turn
        // counter-clockwise. Example: 90 degrees and length 100 put the tip at (xc, yc - 100).
        const Point tip{RoundInt(xc + l * std::cos(phi)), RoundInt(yc - l * std::sin(phi))};
        c.setPenColor(a.color);
        c.setPenStyle(PenStyle::Solid);
        c.setPenWidth(2);
        c.MoveTo(xc, yc);
        c.LineTo(tip.X, tip.Y);
        // Heads go only on shafts longer than a head stroke, so a short arrow does not turn into a
        // bare head.
        if (std::fabs(length) > kHeadLength) {
            c.setPenWidth(1);
            for (double side : {kHeadAngle, -kHeadAngle}) {
                // Each stroke runs from the tip back along the shaft's direction turned 20 degrees
                // to one side, with the sine's sign again flipped for screen y.
                const double beta = phi + Radians(side);
                c.MoveTo(tip.X, tip.Y);
                c.LineTo(RoundInt(tip.X - kHeadLength * std::cos(beta)),
                         RoundInt(tip.Y + kHeadLength * std::sin(beta)));
            }
        }
        c.setFontColor(d.ScaleColor);
        // Each input takes its caption and peak on its row and its angle 1.5 rows lower; rows 1,
        // 4, 7 and onward keep these blocks from overlapping.
        c.TextOut(L, T + TruncInt(a.row * H / 20.0), a.caption);
        c.TextOut(xValue, T + TruncInt(a.row * H / 20.0), FixedText(a.peak, 1) + a.unit);
        c.TextOut(xValue, T + TruncInt((a.row + 1.5) * H / 20), FixedText(a.phase, 1) + " deg");
    }
    // Puts the scale pen back after the coloured arrows, for the header and status line drawn
    // next.
    c.setPenWidth(1);
    c.setPenColor(d.ScaleColor);

    DrawWaveHeader(c, myRect, d);
    DrawWaveStatusLine(c, myRect, d, Data, StatusLineFirst::Bandwidth);
}

} // namespace display
