/*
 * Draws a window of recorded samples as a scrollable waveform view, and handles the mouse and
 * scroll bar that move through it. DisplayRecordWave clamps the start sample, takes the window
 * width from the zoom number and calls the grid, trace, legend and cursor drawers in that order,
 * so later layers lie on top. TFrame_Record holds the view state: trace switches, drag position
 * and the cursor flag. Its handlers change that state or RecordData's Point_Start and request a
 * redraw; Redraw renders onto an off-screen surface and Paint copies it to the paint box.
 */
#include "display/RecordView.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "display/CanvasNames.h"
#include "canvas/PrintText.h"
#include "display/ViewMath.h"

namespace display {

namespace {

// kMaxWindow is both the largest window and the size of the per-trace buffer in Traces, so
// RecordWindowSamples must keep every window at or below it.
constexpr int kStartupZoom = 64;
constexpr int kMaxWindow = 512;

// Signals in the order of the legend and of the readout rows.
enum Signal { U1, U2, U3, I1, I2, I3, kSignals };

// One signal's sample array, the factor that turns a raw sample into the value the cursor prints,
// its colour and its show switch.
struct Channel {
    const std::int16_t *samples;
    float gene;
    Color color;
    std::int32_t flag;
};

// Entries follow the Signal enum, which the other drawers index by; reordering one without the
// other mixes up colours and switches.
std::array<Channel, kSignals> Channels(const protocol::RecordDataType &r,
                                       const DisplayControlType &d, const RecordWaveSwitches &s) {
    return {{{r.U1_Sampling, r.U1Gene, d.CH1_VoltageColor, s.Record_WAVE_U1_Index},
             {r.U2_Sampling, r.U2Gene, d.CH2_VoltageColor, s.Record_WAVE_U2_Index},
             {r.U3_Sampling, r.U3Gene, d.CH3_VoltageColor, s.Record_WAVE_U3_Index},
             {r.I1_Sampling, r.I1Gene, d.CH1_CurrentColor, s.Record_WAVE_I1_Index},
             {r.I2_Sampling, r.I2Gene, d.CH2_CurrentColor, s.Record_WAVE_I2_Index},
             {r.I3_Sampling, r.I3Gene, d.CH3_CurrentColor, s.Record_WAVE_I3_Index}}};
}

void Grid(Canvas &c, int L, int T, int W, int H, const DisplayControlType &d,
          const protocol::RecordDataType &r, int window) {
    // Ticks reach 1% of the height to each side of the centre lines.
    const int tick = RoundInt(H * 0.01);
    // The time labels stand on the plot's own background: on screen that is the dark
    // background the traces run on, on paper the white page, where a black box would
    // swallow the black labels of a printed report.
    c.setBrushColor(d.BackgroundColor);
    c.setPenColor(d.ScaleColor);
    c.setPenWidth(1);
    c.setFontColor(d.ScaleColor);
    c.setFontStyle(FontStyle::Bold);
    c.setFontSize(d.Font1);
    const int h = c.fontHeight();
    // Eight horizontal divisions, each with a tick halfway down it (H / 16 below its top line)
    // across the vertical centre line.
    for (int i = 0; i <= 8; ++i) {
        const int y = T + TruncInt(H * i / 8.0);
        c.setPenStyle(PenStyle::Dot);
        c.MoveTo(L, y);
        c.LineTo(L + W, y);
        if (i < 8) {
            const int tickY = T + TruncInt(H * i / 8.0 + H * 0.0625);
            c.setPenStyle(PenStyle::Solid);
            c.MoveTo(L + TruncInt(W / 2.0) - tick + 1, tickY);
            c.LineTo(L + TruncInt(W / 2.0) + tick, tickY);
        }
    }
    // Ten vertical divisions, a tick in the middle of each on the horizontal centre line, and a
    // time label at each of the eleven lines.
    for (int i = 0; i <= 10; ++i) {
        const int x = L + TruncInt(W * i / 10.0);
        c.setPenStyle(PenStyle::Dot);
        c.MoveTo(x, T);
        c.LineTo(x, T + H);
        if (i < 10) {
            const int tickX = L + TruncInt(W * i / 10.0 + W / 20.0);
            c.setPenStyle(PenStyle::Solid);
            c.MoveTo(tickX, T + TruncInt(H / 2.0) - tick + 1);
            c.LineTo(tickX, T + TruncInt(H / 2.0) + tick);
        }
        // The label is the sample index at that line times Sampling_Rate. Example: window 64,
        // Point_Start 100 and i = 5 give index 132, labelled 132 * Sampling_Rate.
        const float seconds = static_cast<float>((i * window / 10.0 + r.Point_Start) *
                                                 static_cast<double>(r.Sampling_Rate));
        PrintText(c, TruncInt(W * i / 10.0) + L / 2, T + H - h / 2, seconds, " ", 6, 1000, 1000);
    }
    c.setPenStyle(PenStyle::Solid);
}

void Traces(Canvas &c, int L, int T, int W, int H, const DisplayControlType &d,
            const protocol::RecordDataType &r, const std::array<Channel, kSignals> &channels,
            int window) {
    const int centre = T + TruncInt(H / 2.0);
    // Step between samples, so the first lands at L and the last at L + W; RecordWindowSamples
    // never returns less than 2, so window - 1 is never zero.
    const float dx = static_cast<float>(W) / static_cast<float>(window - 1);
    // Kept across signals: a trace whose window is all zero draws with the previous trace's scale,
    // or with 1 if it is the first shown.
    float scale = 1;
    std::array<int, kMaxWindow> s{};
    c.setPenWidth(d.PenWidth);
    c.setPenStyle(PenStyle::Solid);
    // Currents are drawn first so the voltages lie over them.
    for (int signal : {I1, I2, I3, U1, U2, U3}) {
        const Channel &ch = channels[signal];
        if (ch.flag != 1)
            continue;
        c.setPenColor(ch.color);
        int peak = 0;
        for (int k = 0; k < window; ++k) {
            // Positions past the arrays read as 0, so a window reaching beyond the recording runs
            // flat at its end.
            s[k] = RecordSample(ch.samples, std::int64_t{r.Point_Start} + k);
            peak = std::max(peak, std::abs(s[k]));
        }
        // Each trace fills the plot to its own peak in the window: a voltage to the top
        // edge, a current to one division below it. A silent trace keeps the scale before.
        if (peak != 0) {
            const bool current = signal >= I1;
            // Example: T = 0 and H = 400 put the centre at 200; a voltage peak of 1000 gives scale
            // 0.2, a current peak of 1000 gives (200 - 50) / 1000 = 0.15.
            scale = static_cast<float>(centre - T - (current ? H / 8.0 : 0.0)) /
                    static_cast<float>(peak);
        }
        c.MoveTo(L, centre - RoundInt(s[0] * scale));
        float x = 0;
        // Each point is rounded from the running float sum, so per-step rounding to whole pixels
        // does not add up across the window.
        for (int k = 1; k < window; ++k) {
            x += dx;
            c.LineTo(L + RoundInt(x), centre - RoundInt(s[k] * scale));
        }
    }
    c.setPenWidth(1);
}

void Legend(Canvas &c, int L, int T, int W, const DisplayControlType &d,
            const std::array<Channel, kSignals> &channels, const RecordWaveSwitches &sw) {
    c.setFontColor(d.BackgroundColor);
    c.setFontStyle(FontStyle::BoldItalic);
    c.setFontSize(d.Font2);
    c.setBrushColor(d.ScaleColor);
    int h = c.fontHeight();
    // The brand tag is drawn in inverted colours: background-coloured text on a scale-coloured
    // box.
    c.TextOut(L, T + h + h / 3, " Vexlo ");

    c.setFontStyle(FontStyle::Bold);
    c.setFontSize(d.Font1);
    c.SetTransparentText();
    c.setFontColor(d.ScaleColor);
    h = c.fontHeight();
    // The colour square is one text height on each side; abs covers a negative font height.
    const int side = std::abs(h);
    static const char *const kNames[] = {" U1 ", " U2 ", " U3 ", " I1 ", " I2 ", " I3 ", " ALL "};
    // Seven entries at twelfths of the width, from column 5 on: the six signals, then ALL with its
    // own switch and colour.
    for (int j = 0; j < 7; ++j) {
        const Color color = j < kSignals ? channels[j].color : d.ZonghecanshuColor;
        const std::int32_t flag = j < kSignals ? channels[j].flag : sw.Record_WAVE_ALL_Index;
        const int left = L + RoundInt(W / 12.0 * (j + 5));
        const int top = T + h + RoundInt(h * 0.3);
        const int textY = T + h + RoundInt(h * 0.4);
        c.setBrushColor(color);
        c.FillRect({left, top, left + side, top + side});
        // A shown entry gets a check mark and its name in inverted colours; a hidden one has its
        // name in plain scale colour.
        if (flag == 1) {
            c.TextOut(left, textY, "\u221A ");
            c.setFontColor(d.BackgroundColor);
            c.setBrushColor(d.ScaleColor);
        } else {
            c.setFontColor(d.ScaleColor);
            c.setBrushColor(d.BackgroundColor);
        }
        c.TextOut(left + side + side / 2, textY, kNames[j]);
    }
}

void Cursor(Canvas &c, int L, int T, int W, int H, int x, const DisplayControlType &d,
            const protocol::RecordDataType &r, const std::array<Channel, kSignals> &ch,
            const RecordWaveSwitches &sw, int window) {
    // A dotted vertical line at x, then a readout column to the right of the plot.
    c.setBrushColor(0);
    c.setPenColor(d.ScaleColor);
    c.setPenWidth(1);
    c.setPenStyle(PenStyle::Dot);
    c.MoveTo(x, T);
    c.LineTo(x, T + H);
    c.setPenStyle(PenStyle::Solid);
    c.setFontColor(d.BackgroundColor);
    c.setFontStyle(FontStyle::Bold);
    c.setFontSize(d.Font1);
    c.setBrushColor(d.ScaleColor);
    const int h = c.fontHeight();

    // The sample under the cursor; left of the first or right of the last array entry
    // the cursor reads the entry at that end.
    const std::int64_t n = std::clamp<std::int64_t>(
        RoundInt(static_cast<double>(x - L) / W * window) + std::int64_t{r.Point_Start} - 1, 0,
        protocol::kRecordSamples - 1);
    // Example of n: x halfway across, window 64 and Point_Start 100 give 32 + 100 - 1 = 131. A raw
    // sample times its gene is the signal's value; the three products below are the channels'
    // instantaneous powers.
    float value[kSignals];
    for (int s = 0; s < kSignals; ++s)
        value[s] = static_cast<float>(ch[s].samples[n]) * ch[s].gene;
    const float p1 = value[I1] * value[U1];
    const float p2 = value[I2] * value[U2];
    const float p3 = value[I3] * value[U3];

    // Readouts stand beyond the plot's right edge R: values at R + 5h, labels further right at R +
    // 8h, 10h or 12h by row group.
    const int R = L + W;
    struct Row {
        bool shown;
        const char *label;
        int labelX;
        float value;
        const char *unit;
        Color color;
    };
    const auto on = [&](int s) { return ch[s].flag == 1; };
    // A power row shows only when both its voltage and its current are shown; the sum row follows
    // the ALL switch.
    const Row rows[] = {
        {on(U1), "U1: ", R + 8 * h, value[U1], " V", d.CH1_VoltageColor},
        {on(U2), "U2: ", R + 8 * h, value[U2], " V", d.CH2_VoltageColor},
        {on(U3), "U3: ", R + 8 * h, value[U3], " V", d.CH3_VoltageColor},
        {on(I1), "I1:  ", R + 8 * h, value[I1], " A", d.CH1_CurrentColor},
        {on(I2), "I2:  ", R + 8 * h, value[I2], " A", d.CH2_CurrentColor},
        {on(I3), "I3:  ", R + 8 * h, value[I3], " A", d.CH3_CurrentColor},
        {on(I1) && on(U1), "U1*I1:  ", R + 10 * h, p1, " W", d.CH1_VoltageColor},
        {on(I2) && on(U2), "U2*I2:  ", R + 10 * h, p2, " W", d.CH2_VoltageColor},
        {on(I3) && on(U3), "U3*I3:  ", R + 10 * h, p3, " W", d.CH3_VoltageColor},
        {sw.Record_WAVE_ALL_Index == 1, "P1+P2+P3:", R + 12 * h, p1 + p2 + p3, " W",
         d.ZonghecanshuColor},
    };
    for (int i = 0; i < 10; ++i) {
        const Row &row = rows[i];
        if (!row.shown)
            continue;
        // Rows keep fixed slots by index, so a hidden row leaves a gap. Example: H = 600 gives 20
        // pixels per slot plus 8, so row 0 is at T + 28 and row 1 at T + 48.
        const int y = T + RoundInt(H / 6.0 * 0.2 * (i + 1)) + H / 75;
        c.setFontColor(d.BackgroundColor);
        c.setBrushColor(d.ScaleColor);
        c.TextOut(row.labelX, y, row.label);
        c.setFontColor(row.color);
        c.setBrushColor(d.BackgroundColor);
        PrintText(c, R + 5 * h, y, row.value, row.unit, 6, 1000, 1000);
    }
}

} // namespace

// Below 2 samples the step width in Traces would divide by zero, so those take the start-up zoom;
// the cap keeps Traces' buffer in bounds.
int RecordWindowSamples(std::uint16_t Display_Number) {
    if (Display_Number < 2)
        return kStartupZoom;
    return std::min<int>(Display_Number, kMaxWindow);
}

// Values other than the four steps come back unchanged, so the button leaves them as they are.
std::uint16_t NextRecordZoom(std::uint16_t Display_Number) {
    switch (Display_Number) {
    case 64:
        return 128;
    case 128:
        return 256;
    case 256:
        return 512;
    case 512:
        return 64;
    default:
        return Display_Number;
    }
}

std::string RecordTimeStatusText(double data, const toolkit::DateFormats &dates) {
    // The live view's date-time text, under the record view's own caption.
    const std::string text = TestTimeStatusText(data, dates);
    // Drops as many leading characters as the live caption "Test Time: " has and puts the record
    // caption in front.
    return "Record Time: " + text.substr(std::string("Test Time: ").size());
}

int DisplayRecordWave(Canvas &CanvasPIC, Rect myRect, const DisplayControlType &D_Control,
                      protocol::RecordDataType &RecordData, const RecordWaveSwitches &switches,
                      int x, int /*y*/, int en) {
    auto &r = RecordData;
    // The clamp writes back into the program's RecordData, so the scroll state itself is
    // corrected, not only the drawing.
    if (r.Point_Start > r.Total_Record_quantity)
        r.Point_Start = r.Total_Record_quantity;
    const int L = myRect.Left;
    const int T = myRect.Top;
    const int W = myRect.Width();
    const int H = myRect.Height();
    // An empty or inverted rectangle draws nothing; this also keeps the later divisions by W and H
    // away from zero.
    if (W <= 0 || H <= 0)
        return 0;
    const int window = RecordWindowSamples(r.Display_Number);
    const auto channels = Channels(r, D_Control, switches);

    Grid(CanvasPIC, L, T, W, H, D_Control, r, window);
    Traces(CanvasPIC, L, T, W, H, D_Control, r, channels, window);
    Legend(CanvasPIC, L, T, W, D_Control, channels, switches);
    // The cursor comes last so it stays over the traces and legend.
    if (en == 1)
        Cursor(CanvasPIC, L, T, W, H, x, D_Control, r, channels, switches, window);
    return 0;
}

// The control callbacks capture this, so the frame must keep its address as long as its controls
// can fire; the scroll bar starts with an empty range.
TFrame_Record::TFrame_Record(DisplayControlType &DisplayControl,
                             protocol::RecordDataType &RecordData, const double &data,
                             toolkit::StatusBar &sStatusBar1, toolkit::EventLoop &loop,
                             std::function<void()> RedrawRequest)
    : Timer1(loop, 50, false), DisplayControl_(DisplayControl), RecordData_(RecordData),
      data_(data), sStatusBar1_(sStatusBar1), dates_(loop.dateFormats()),
      redrawRequest_(std::move(RedrawRequest)) {
    sScrollBar1.setRange(0, 0);
    sScrollBar1.OnChange = [this] { sScrollBar1Change(); };
    Timer1.OnTimer = [this] { Timer1Timer(); };
    PaintBox1.OnMouseDown = [this](toolkit::MouseButton b, int, int x, int y) {
        PaintBox1MouseDown(b, x, y);
    };
    PaintBox1.OnMouseMove = [this](int, int x, int y) { PaintBox1MouseMove(x, y); };
    PaintBox1.OnMouseUp = [this](toolkit::MouseButton b, int, int x, int y) {
        PaintBox1MouseUp(b, x, y);
    };
    PaintBox1.OnMouseEnter = [this] { PaintBox1MouseEnter(); };
    PaintBox1.OnMouseLeave = [this] { PaintBox1MouseLeave(); };
}

void TFrame_Record::SetFrameSize(int width, int height) {
    // The scroll bar takes kScrollBarHeight pixels at the bottom; sizes below zero become zero.
    PaintBox1.setSize(std::max(0, width), std::max(0, height - kScrollBarHeight));
}

void TFrame_Record::CreateSurface(int screenWidth, int screenHeight, SurfaceFactory factory) {
    // The factory is kept so Redraw can make a larger surface later; without one there is no
    // surface and Redraw only updates the status text.
    factory_ = std::move(factory);
    Canvas_RecordWave = factory_ ? factory_(screenWidth, screenHeight) : nullptr;
}

void TFrame_Record::requestRedraw() {
    if (redrawRequest_)
        redrawRequest_();
}

void TFrame_Record::Redraw() {
    const int width = PaintBox1.width();
    const int height = PaintBox1.height();
    // Written before the surface check, so the status text updates even when nothing can be drawn.
    sStatusBar1_.setPanelText(2, RecordTimeStatusText(data_, dates_));
    if (!Canvas_RecordWave)
        return;
    // A paint box larger than the screen the surface was made for.
    if (factory_ && (Canvas_RecordWave->width() < width || Canvas_RecordWave->height() < height))
        Canvas_RecordWave = factory_(std::max(width, Canvas_RecordWave->width()),
                                     std::max(height, Canvas_RecordWave->height()));
    Canvas &c = *Canvas_RecordWave;
    c.setBrushColor(DisplayControl_.BackgroundColor);
    c.FillRect({0, 0, width, height});
    // The plot's top, 4% of the height, is the same value LegendRowHeight returns, the boundary
    // between clicks on the legend row and drags.
    const Rect plot{RoundInt(width * 0.008), RoundInt(height * 0.04), RoundInt(width * 0.992),
                    RoundInt(height * 0.94)};
    // mouse_shift is the last mouse x and DisplayPoint is 1 only while the mouse is inside, so the
    // cursor follows the pointer and disappears when it leaves.
    DisplayRecordWave(c, plot, DisplayControl_, RecordData_, Switches, mouse_shift, 0,
                      DisplayPoint);
    // Only asks for a repaint; Paint then copies the surface to the screen.
    PaintBox1.invalidate();
}

void TFrame_Record::Paint(Canvas &target) const {
    if (Canvas_RecordWave)
        Canvas_RecordWave->CopyTo(target);
}

int TFrame_Record::LegendRowHeight() const {
    // Same formula as the plot top in Redraw.
    return RoundInt(PaintBox1.height() * 0.04);
}

void TFrame_Record::PaintBox1MouseDown(toolkit::MouseButton button, int x, int y) {
    if (button != toolkit::MouseButton::Left)
        return;
    auto &s = Switches;
    // Clicks at or left of kClickMarginX skip the legend and the redraw but can still start a drag
    // below the legend row.
    if (x > kClickMarginX) {
        // Column width a is a twelfth of 97% of the width; the legend starts at 5a and column k
        // ends at (6 + k) * a. Example: width 1000 gives a of about 80.8; x = 500 is past 6a (485)
        // but below 7a (566), so column 1 toggles U2.
        const double a = RoundInt(PaintBox1.width() * 0.97) / 12.0;
        if (x > 5 * a && y < LegendRowHeight()) {
            std::int32_t *flags[] = {&s.Record_WAVE_U1_Index, &s.Record_WAVE_U2_Index,
                                     &s.Record_WAVE_U3_Index, &s.Record_WAVE_I1_Index,
                                     &s.Record_WAVE_I2_Index, &s.Record_WAVE_I3_Index};
            const auto toggle = [](std::int32_t &f) { f = f == 1 ? 0 : 1; };
            int column = 6;
            for (int k = 0; k < 6; ++k)
                if (x < (6 + k) * a) {
                    column = k;
                    break;
                }
            // Column 6, from 11a on, is ALL: it sets all six switches to the opposite of the
            // current ALL state.
            if (column < 6) {
                toggle(*flags[column]);
            } else {
                const std::int32_t v = s.Record_WAVE_ALL_Index == 1 ? 0 : 1;
                for (std::int32_t *f : flags)
                    *f = v;
            }
            // ALL is recomputed from the six, so hiding one trace clears it and showing the last
            // hidden one sets it.
            const bool all =
                std::all_of(std::begin(flags), std::end(flags), [](auto *f) { return *f == 1; });
            s.Record_WAVE_ALL_Index = all ? 1 : 0;
        }
        requestRedraw();
    }
    // A press below the legend row starts a drag from this x; a press on the legend row does not.
    if (y > LegendRowHeight()) {
        mouse_down_flag = 1;
        mouse_shift = x;
    }
}

void TFrame_Record::PaintBox1MouseMove(int x, int /*y*/) {
    if (mouse_down_flag == 1) {
        auto &r = RecordData_;
        // Moving right by d pixels moves the window d samples earlier. Example: Point_Start 3 and
        // a move from x 10 to 20 wrap to 2^32 - 7, which the test below sets to 0; a start just
        // past the end is left for DisplayRecordWave to clamp.
        std::uint32_t start = r.Point_Start + static_cast<std::uint32_t>(mouse_shift - x);
        // A move before sample 0 wraps around: it stops at 0.
        if (start > r.Total_Record_quantity + 512u)
            start = 0;
        r.Point_Start = start;
        // The scroll bar takes an int position, so the start is capped at INT32_MAX.
        sScrollBar1.setPosition(static_cast<int>(std::min<std::uint32_t>(start, INT32_MAX)));
        Timer1.setEnabled(true);
    }
    // Updated on every move, dragging or not, since it is also the cursor's x.
    mouse_shift = x;
    requestRedraw();
}

void TFrame_Record::PaintBox1MouseUp(toolkit::MouseButton /*button*/, int /*x*/, int /*y*/) {
    // A release anywhere ends the drag, the legend row included: otherwise the view would
    // go on scrolling with the mouse after the button is up.
    mouse_down_flag = 0;
    // Also puts the cursor's x at 0 until the next move.
    mouse_shift = 0;
}

void TFrame_Record::PaintBox1MouseEnter() {
    DisplayPoint = 1;
    requestRedraw();
}

void TFrame_Record::PaintBox1MouseLeave() {
    DisplayPoint = 0;
    requestRedraw();
}

void TFrame_Record::sScrollBar1Change() {
    // A negative position is taken as 0. The redraw is left to Timer1, so a run of changes within
    // its period gives one redraw.
    RecordData_.Point_Start = static_cast<std::uint32_t>(std::max(0, sScrollBar1.position()));
    Timer1.setEnabled(true);
}

void TFrame_Record::Timer1Timer() {
    // Disabling itself first makes the timer fire once for each enable.
    Timer1.setEnabled(false);
    requestRedraw();
}

} // namespace display
