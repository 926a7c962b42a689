/*
 * Draws the parameter table pane. An eight-row grid sits under coloured channel caption bars, with
 * row captions on the left. Each channel gets its RMS voltage and current, active power, power
 * factor and THD. Rows 6 and 7 hold either crest factors or, for the three-phase wirings, shared
 * totals and an energy integral. A footer below gives the wiring and the instrument's PT, CT and
 * stop time. The wiring code picks the layout: 1 shows two channel columns and every other code
 * three, while 3 leaves the third channel's power rows empty.
 */
#include "display/ParameterView.h"

#include <array>

#include "canvas/PrintText.h"
#include "display/ViewMath.h"

namespace display {

namespace {

// The values one channel shows, by row.
struct ChannelValues {
    float rms_u, rms_i, activePower, pf, thd_u, thd_i, crest_u, crest_i;
};

ChannelValues ValuesOf(const protocol::SamplingDataType& d, int channel)
{
    // Channels 0 and 1 map to CH1 and CH2; any other index falls to CH3.
    switch (channel) {
    case 0:
        return {d.U1_rms, d.I1_rms, d.CH1_ActivePower, d.CH1_PF,
                d.U1_thdF, d.I1_thdF, d.U1_CrestFactor, d.I1_CrestFactor};
    case 1:
        return {d.U2_rms, d.I2_rms, d.CH2_ActivePower, d.CH2_PF,
                d.U2_thdF, d.I2_thdF, d.U2_CrestFactor, d.I2_CrestFactor};
    default:
        return {d.U3_rms, d.I3_rms, d.CH3_ActivePower, d.CH3_PF,
                d.U3_thdF, d.I3_thdF, d.U3_CrestFactor, d.I3_CrestFactor};
    }
}

// One value of the table with its unit and rates.
void PrintRow(Canvas& canvas, int x, int y, float value, const char* unit, float aRate,
              float bRate)
{
    PrintText(canvas, x, y, value, unit, 6, aRate, bRate);
}

// A caption of the footer: background colour on a box of the scale colour.
void InverseTag(Canvas& canvas, const DisplayControlType& d, int x, int y, const std::string& text)
{
    canvas.setFontColor(d.BackgroundColor);
    canvas.setBrushColor(d.ScaleColor);
    canvas.TextOut(x, y, text);
}

// A value of the footer: scale colour on a box of the background colour.
void PlainTag(Canvas& canvas, const DisplayControlType& d, int x, int y, const std::string& text)
{
    canvas.setFontColor(d.ScaleColor);
    canvas.setBrushColor(d.BackgroundColor);
    canvas.TextOut(x, y, text);
}

} // namespace

std::string WiringName(std::uint8_t Wiring)
{
    switch (Wiring) {
    case 0: return "1P2W";
    case 1: return "3P3W";
    case 2: return "3P4W";
    case 3: return "3PT3CT";
    default: return "";
    }
}

std::string ThdCaption(std::uint8_t Error_code)
{
    return (Error_code & 0x80) ? " THD-R" : " THD-F";
}

void DisplayParameters(Canvas& CanvasPIC, Rect myRect, const DisplayControlType& D_Control,
                       const protocol::SamplingDataType& Data,
                       const protocol::Instrument_SetDataType& Instrument_SetData)
{
    Canvas& c = CanvasPIC;
    const DisplayControlType& d = D_Control;
    const int L = myRect.Left;
    const int T = myRect.Top;
    const int W = myRect.Width();
    const int H = myRect.Height();
    const int wiring = Data.Wiring;
    // Only wiring 1 (3P3W) uses the two-channel layout; 1P2W and every other code keep three
    // columns.
    const bool twoChannels = wiring == 1;
    const std::array<Color, 3> channelColor{d.CH1_VoltageColor, d.CH2_VoltageColor,
                                            d.CH3_VoltageColor};

    // The brush the refresh filled the surface with: dotted-line gaps in the background.
    c.setBrushColor(d.BackgroundColor);

    // Grid: eight rows; the outer lines and the line above the totals are solid.
    c.setPenColor(d.ScaleColor);
    c.setPenWidth(1);
    for (int i = 0; i <= 8; ++i) {
        const int y = T + TruncInt(H * i / 8.0);
        const bool solid = i == 0 || i == 8 || (i == 6 && wiring != 0);
        c.setPenStyle(solid ? PenStyle::Solid : PenStyle::Dot);
        c.MoveTo(L, y);
        c.LineTo(solid ? L + W : L + W - 2, y);
    }
    c.setPenStyle(PenStyle::Solid);

    // Channel caption bars above the table.
    const int channels = twoChannels ? 2 : 3;
    std::array<int, 3> barLeft{};
    int barWidth = 0;
    // Bars start a tenth of W in and share the rest between the channels. Example: W = 482 gives
    // three bars at L + 48, L + 192 and L + 337, each 143 wide, or two at L + 48 and L + 265, each
    // 214 wide.
    if (twoChannels) {
        barLeft = {L + TruncInt(W / 10.0), L + TruncInt(5.5 * W / 10), 0};
        barWidth = TruncInt(4.5 * W / 10.1);
    } else {
        barLeft = {L + TruncInt(W / 10.0), L + TruncInt(4.0 * W / 10), L + TruncInt(7.0 * W / 10)};
        barWidth = TruncInt(3.0 * W / 10.1);
    }
    const int barHeight = TruncInt(H / 13.0);
    for (int ch = 0; ch < channels; ++ch) {
        c.setBrushColor(channelColor[ch]);
        c.FillRect({barLeft[ch], T - barHeight, barLeft[ch] + barWidth, T});
    }
    c.setFontSize(d.Font2);
    c.setFontStyle(FontStyle::Plain);
    c.setFontColor(d.BackgroundColor);
    // The channel captions are drawn in the background colour straight over the bars, with no box
    // filled behind them.
    c.SetTransparentText();
    static const char* const channelCaption[] = {"Channel 1", "Channel 2", "Channel 3"};
    for (int ch = 0; ch < channels; ++ch)
        c.AngleTextOut(channelCaption[ch], barLeft[ch] + 10, T - TruncInt(H / 15.0), 0);

    // Row captions.
    const std::string thd = ThdCaption(Data.Error_code);
    // Rows 6 and 7 are captioned as crest factors for 1P2W, and as total and integral for every
    // other wiring.
    const std::array<std::string, 8> caption =
        wiring == 0 ? std::array<std::string, 8>{"Urms ", "Irms  ", "Power ", "PF    ", "U" + thd,
                                                 "I " + thd, "U-CF", "I -CF"}
                    : std::array<std::string, 8>{"Urms ", "Irms  ", "Power ", "PF    ", "U" + thd,
                                                 "I " + thd, "Total", "Integral"};
    c.setFontColor(d.ScaleColor);
    int h = c.fontHeight();
    for (int k = 0; k < 8; ++k) {
        const int y = T + RoundInt(H / 13.0) + h + RoundInt(H * k / 8.0);
        const bool indented = k == 5 || (k == 7 && wiring == 0);
        c.TextOut(indented ? L + 1 : L, y, caption[k]);
    }

    // Values per channel, in the channel's colour.
    c.setFontSize(d.Font6);
    h = c.fontHeight();
    const auto rowY = [&](int k) { return T + RoundInt(H / 11.0) + h + RoundInt(H * k / 8.0); };
    const std::array<int, 3> column =
        twoChannels ? std::array<int, 3>{L + TruncInt(1.5 * W / 10), L + TruncInt(6.0 * W / 10), 0}
                    : std::array<int, 3>{L + TruncInt(1.2 * W / 10), L + TruncInt(4.2 * W / 10),
                                         L + TruncInt(7.2 * W / 10)};
    for (int ch = 0; ch < channels; ++ch) {
        const ChannelValues v = ValuesOf(Data, ch);
        const int x = column[ch];
        c.setFontColor(channelColor[ch]);
        PrintRow(c, x, rowY(0), v.rms_u, " V", 1000, 1000);
        PrintRow(c, x, rowY(1), v.rms_i, " A", 10000, 10000);
        // With three PT and three CT the third channel carries no power of its own.
        if (wiring == 3 && ch == 2)
            continue;
        PrintRow(c, x, rowY(2), v.activePower, " W", 1000, 1000);
        // The third channel's power factor uses rates of 100, where the other channels use 1000.
        if (ch == 2)
            PrintRow(c, x, rowY(3), v.pf, "  ", 100, 100);
        else
            PrintRow(c, x, rowY(3), v.pf, "  ", 1000, 1000);
        // THD values are multiplied by 10 before PrintText, with rates 1000 and 100.
        PrintRow(c, x, rowY(4), v.thd_u * 10, " %", 1000, 100);
        PrintRow(c, x, rowY(5), v.thd_i * 10, " %", 1000, 100);
        // Crest factors appear only in 1P2W; otherwise rows 6 and 7 belong to the totals drawn
        // below.
        if (wiring == 0) {
            PrintRow(c, x, rowY(6), v.crest_u, "%", 1000, 10);
            PrintRow(c, x, rowY(7), v.crest_i, "%", 1000, 10);
        }
    }

    // Totals and the energy integral.
    if (wiring != 0) {
        // Totals always use the three-column positions, even in the two-channel layout. Row 6
        // holds active, apparent and reactive power, and row 7 elapsed seconds, kilowatt-hours and
        // average power.
        const std::array<int, 3> totalColumn{L + TruncInt(1.2 * W / 10), L + TruncInt(4.2 * W / 10),
                                             L + TruncInt(7.2 * W / 10)};
        c.setFontColor(d.ZonghecanshuColor);
        PrintRow(c, totalColumn[0], rowY(6), Data.ActivePower, "W", 1000, 1000);
        PrintRow(c, totalColumn[1], rowY(6), Data.ApparentPower, "VA", 1000, 1000);
        PrintRow(c, totalColumn[2], rowY(6), Data.ReactivePower, "VAR", 1000, 1000);
        PrintRow(c, totalColumn[0], rowY(7), static_cast<float>(Data.dTime), "S", 1000, 1000);
        PrintRow(c, totalColumn[1], rowY(7), Data.KWH, "KWH", 1000, 1000);
        PrintRow(c, totalColumn[2], rowY(7), Data.Average_Power, "W avg", 1000, 1000);
    }

    // Footer: wiring and the instrument's PT, CT and stop time.
    const int y = T + H + H / 75;
    c.setFontStyle(FontStyle::Bold);
    c.setFontSize(d.Font1);
    h = c.fontHeight();
    InverseTag(c, d, L + 2, y, " Wiring ");
    // fontHeight is negative, so L - 5 * h puts the wiring name five font heights right of L,
    // after its caption. The PT, CT and stop time values follow their captions the same way, at 3,
    // 3 and 6 font heights.
    PlainTag(c, d, L - 5 * h, y, WiringName(Data.Wiring));
    const int xPT = L + RoundInt(0.9 * W / 4);
    InverseTag(c, d, xPT, y, " PT ");
    PlainTag(c, d, xPT - 3 * h, y, PrintText(Instrument_SetData.PT, " ", 6, 1000, 1000));
    const int xCT = L + RoundInt(1.8 * W / 4);
    InverseTag(c, d, xCT, y, " CT ");
    PlainTag(c, d, xCT - 3 * h, y, PrintText(Instrument_SetData.CT, " ", 6, 1000, 1000));
    const int xStop = L + RoundInt(2.7 * W / 4);
    InverseTag(c, d, xStop, y, " StopTime ");
    PlainTag(c, d, xStop - 6 * h, y, std::to_string(Instrument_SetData.StopTime));
}

} // namespace display
