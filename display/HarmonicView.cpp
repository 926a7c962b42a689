/*
 * Draws the harmonic pane. Twelve coloured page check boxes sit above the chart. Below them, the
 * page in Display_THD_Index shows its input's spectrum: a bar chart on even pages, or on odd pages
 * a table of RMS values and percentages of the fundamental. analysis::HarmonicAnalysis fills a
 * voltage array and a current array, and only the one matching the page's input is drawn. The live
 * view uses HarmonicHeaderClick to turn a click into a page number and stores it in
 * Display_THD_Index before the next redraw.
 */
#include "display/HarmonicView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/Harmonics.h"
#include "canvas/PrintText.h"
#include "display/ViewMath.h"

namespace display {

namespace {

// Harmonics of the bar chart and of the table.
constexpr int kBars = 51;
// Nine rows in six groups: row r of group g holds harmonic r + 9 * g, so the table covers
// harmonics 0 to 53.
constexpr int kTableRows = 9;
constexpr int kTableGroups = 6;

bool ValidPage(int page) { return page >= 0 && page < kHarmonicPages; }

void BarChart(Canvas& c, const DisplayControlType& d, int L, int T, int H, int W, Color color,
              const analysis::ZData& z)
{
    // y0 is the baseline at 90% of the height, and Z is the bar height available above it. xr is
    // the right end of the axis and grid lines, 1% of W past L + W.
    const int y0 = T + TruncInt(0.9 * H);
    const int Z = y0 - T;
    const int xr = L + RoundInt(0.01 * W) + W;
    const int h = c.fontHeight();
    const int labelY = y0 - RoundInt(0.4 * h);

    c.setPenColor(d.ScaleColor);
    c.setPenStyle(PenStyle::Solid);
    c.setPenWidth(2);
    c.MoveTo(L, y0);
    c.LineTo(xr, y0);

    // The largest of the 51 magnitudes sets the scale, so the tallest bar reaches T. If none is
    // above zero, the scale is 0 and every bar stays flat on the baseline.
    float m = 0;
    for (int i = 0; i < kBars; ++i)
        m = std::max(m, z[i]);
    // Example: Z = 270 and a maximum of 2.0 give 135 pixels per unit, so a magnitude of 1.0 draws
    // a bar 135 pixels tall.
    const double scale = m > 0 ? Z / static_cast<double>(m) : 0.0;
    const int halfBar = RoundInt(0.002 * W);

    c.setFontColor(d.ScaleColor);
    for (int i = 0; i < kBars; ++i) {
        // Harmonic i sits at i / 50 of W, so harmonic 50 lands on L + W; at W = 1000, harmonic 5
        // is at L + 100.
        const int x = L + RoundInt(i * W / 50.0);
        // The labels lie on the background whatever brush the bars left behind.
        c.SetTransparentText();
        // The dotted grid is drawn once, before the first bar, so every bar paints over it.
        if (i == 0) {
            c.TextOut(L, labelY, "0");
            c.setPenColor(d.ScaleColor);
            c.setPenWidth(1);
            c.setPenStyle(PenStyle::Dot);
            for (int j = 0; j < 10; ++j) {
                const int y = T + TruncInt(Z * j / 10.0);
                c.MoveTo(L, y);
                c.LineTo(xr, y);
            }
            c.setPenStyle(PenStyle::Solid);
            c.TextOut(L, T + h + RoundInt(0.3 * h), "100%");
        } else if (i == 5) {
            c.TextOut(x + RoundInt(0.3 * h), labelY, "5");
        } else if (i % 5 == 0) {
            c.TextOut(x + RoundInt(0.5 * h), labelY, std::to_string(i));
        }
        // Each bar leaves the pen in the bar colour, so the tick at every fifth harmonic resets it
        // to the scale colour first.
        if (i > 0 && i % 5 == 0) {
            c.setPenColor(d.ScaleColor);
            c.setPenWidth(1);
            c.MoveTo(x, y0 - 1);
            c.LineTo(x, y0 + RoundInt(0.015 * Z));
        }
        c.setPenColor(color);
        c.setPenWidth(1);
        c.setBrushColor(color);
        c.Rectangle(x - halfBar, y0 - TruncInt(scale * z[i]), x + halfBar, y0);
    }
}

void Table(Canvas& c, const DisplayControlType& d, int L, int T, int H, int W, Color color,
           bool voltage, const analysis::ZData& z)
{
    const int y0 = T + TruncInt(0.9 * H);
    const int Z = y0 - T;
    const int xr = L + RoundInt(0.01 * W) + W;

    c.setPenColor(d.ScaleColor);
    c.setPenWidth(1);
    c.setPenStyle(PenStyle::Solid);
    c.MoveTo(L, y0);
    c.LineTo(xr, y0);
    c.setPenStyle(PenStyle::Dot);
    for (int j = 0; j < 10; ++j) {
        const int y = T + TruncInt(Z * j / 10.0);
        c.MoveTo(L, y);
        c.LineTo(xr, y);
    }
    c.setPenStyle(PenStyle::Solid);

    // Column heads and harmonic numbers as inverse tags.
    c.setFontColor(d.BackgroundColor);
    c.setBrushColor(d.ScaleColor);
    const int headY = T + TruncInt(0.02 * Z) + 3;
    for (int g = 0; g < kTableGroups; ++g) {
        c.TextOut(g == 0 ? L + 7 : L + RoundInt(W * 7.0 * g / 42) + 3, headY, "n");
        c.TextOut(L + RoundInt(W * (7.0 * g + 1) / 42) + 3, headY, "RMS");
        c.TextOut(L + RoundInt(W * (7.0 * g + 3.5) / 42) + 3, headY, "%F");
    }
    // Example: row j = 4 in group g = 2 is labelled 4 - 1 + 18 = 21, the harmonic whose values (r
    // = 3, g = 2) print beside it.
    for (int j = 1; j <= kTableRows; ++j)
        for (int g = 0; g < kTableGroups; ++g)
            c.TextOut(g == 0 ? L + 7 : L + RoundInt(g * (W / 6.0)),
                      T + TruncInt(Z * (j / 10.0 + 0.02)), std::to_string(j - 1 + 9 * g));

    // RMS values and percentages of the fundamental.
    c.setFontSize(d.Font3);
    c.setFontColor(color);
    c.setBrushColor(d.BackgroundColor);
    const char* unit = voltage ? "V" : "A";
    const float rate = voltage ? 10.0f : 1000.0f;
    for (int r = 0; r < kTableRows; ++r) {
        const int y = T + RoundInt(Z * ((r + 1) / 10.0 + 0.005));
        for (int g = 0; g < kTableGroups; ++g) {
            const int n = r + 9 * g;
            PrintText(c, L + TruncInt(W * (7.0 * g + 1) / 42), y, z[n], unit, 5, rate, rate);
            PrintText(c, L + TruncInt(W * (7.0 * g + 3.5) / 42), y,
                      analysis::FundamentalRatio(z, n), "%", 5, 1000, 10);
        }
    }
}

} // namespace

std::string HarmonicPageCaption(int page)
{
    static const char* const captions[kHarmonicPages] = {
        "U1 Wave", "U1 Report", "I1 Wave", "I1 Report", "U2 Wave", "U2 Report",
        "I2 Wave", "I2 Report", "U3 Wave", "U3 Report", "I3 Wave", "I3 Report"};
    return ValidPage(page) ? captions[page] : "";
}

Color HarmonicPageColor(const DisplayControlType& D_Control, int page)
{
    const DisplayControlType& d = D_Control;
    const Color colors[kHarmonicPages / 2] = {d.CH1_VoltageColor, d.CH1_CurrentColor,
                                              d.CH2_VoltageColor, d.CH2_CurrentColor,
                                              d.CH3_VoltageColor, d.CH3_CurrentColor};
    return ValidPage(page) ? colors[page / 2] : d.ScaleColor;
}

Rect HarmonicPageBox(Rect R, int fontHeight, int page)
{
    // W is the chart width DisplayHarmonicWave uses, 98% of R, split into thirteen columns, and
    // page k's box starts at column k + 1. Example: a 1000-pixel R gives W = 980, and page 3
    // starts at R.Left + 302.
    const int W = R.Width() - RoundInt(0.02 * R.Width());
    const int side = std::abs(fontHeight);
    const int left = R.Left + RoundInt(W / 13.0 * (page + 1));
    const int top = R.Top + fontHeight + RoundInt(0.3 * fontHeight);
    return {left, top, left + side, top + side};
}

std::optional<int> HarmonicHeaderClick(int x, int y, int paneWidth, int paneHeight)
{
    if (x < 56)
        return std::nullopt;
    // a is one of thirteen columns over 97% of the pane. Example: a 1000-pixel pane gives a ≈
    // 74.6, so x = 200 falls in column 2 and selects page 1. The first column selects nothing, and
    // so does any y from 8% of the pane height down.
    const double a = RoundInt(0.97 * paneWidth) / 13.0;
    if (a <= 0 || x <= a || y >= RoundInt(0.08 * paneHeight))
        return std::nullopt;
    if (x >= 12 * a)
        return kHarmonicPages - 1;
    return static_cast<int>(std::floor(x / a)) - 1;
}

void DisplayHarmonicWave(Canvas& CanvasPIC, Rect myRect, const DisplayControlType& D_Control,
                         int /*DisplayType*/, const protocol::SamplingDataType& Data)
{
    Canvas& c = CanvasPIC;
    const DisplayControlType& d = D_Control;
    const int page = d.Display_THD_Index;
    const int L = myRect.Left;
    const int T = myRect.Top;
    const int H = myRect.Height();
    const int W = myRect.Width() - RoundInt(0.02 * myRect.Width());

    // The brush the refresh filled the surface with: dotted-line gaps in the background.
    c.setBrushColor(d.BackgroundColor);

    // Page check boxes.
    c.setFontStyle(FontStyle::Plain);
    c.setFontSize(d.Font1);
    const int h = c.fontHeight();
    const int side = std::abs(h);
    // fontHeight is negative, so the caption row starts 1.4 font heights above T, level with the
    // boxes.
    const int tickY = T + h + RoundInt(0.4 * h);
    for (int k = 0; k < kHarmonicPages; ++k) {
        const Rect box = HarmonicPageBox(myRect, h, k);
        c.setBrushColor(HarmonicPageColor(d, k));
        c.FillRect(box);
        if (k == page) {
            c.SetTransparentText();
            c.setFontColor(0x000000);
            c.TextOut(box.Left, tickY, "\u221A ");
            c.setFontColor(d.BackgroundColor);
            c.setBrushColor(d.ScaleColor);
        } else {
            c.setFontColor(d.ScaleColor);
            c.setBrushColor(d.BackgroundColor);
        }
        c.TextOut(box.Left + side - RoundInt(0.4 * h), tickY, HarmonicPageCaption(k));
    }
    if (!ValidPage(page))
        return;

    analysis::ZData U_Z_Data{};
    analysis::ZData I_Z_Data{};
    analysis::HarmonicAnalysis(Data, page, U_Z_Data, I_Z_Data);
    const bool voltage = analysis::IsVoltageInput(analysis::InputOfPage(page));
    const analysis::ZData& z = voltage ? U_Z_Data : I_Z_Data;
    const Color color = HarmonicPageColor(d, page);
    if (page % 2 == 0)
        BarChart(c, d, L, T, H, W, color, z);
    else
        Table(c, d, L, T, H, W, color, voltage, z);
}

} // namespace display
