/*
 * Runs the measurement page. The frame lays out three panels with paint boxes for its stored size,
 * keeps four off-screen surfaces, and draws the views onto them in Refresh. Paint only copies the
 * surface that SurfaceOf picks for a box, so drawing happens once per refresh, not on every
 * repaint. Clicks change fields of the shared DisplayControlType and call the refresh callback,
 * and the next Refresh reads those fields. CreateSurfaces must run before a refresh draws
 * anything, and SetFrameSize before Initialize_Test_Form.
 */
#include "display/LiveView.h"

#include <algorithm>

#include "display/HarmonicView.h"
#include "display/ParameterView.h"
#include "display/PhaseDiagram.h"
#include "canvas/PrintText.h"
#include "display/ViewMath.h"
#include "display/WaveformView.h"

namespace display {

namespace {

// A selection flag toggles to 1 unless it is 1.
void Toggle(std::int32_t& flag) { flag = flag == 1 ? 0 : 1; }

} // namespace

void TPanel::setBounds(int left, int top, int width, int height)
{
    const Rect r{left, top, left + width, top + height};
    // Only a real change stores the bounds and calls changed(), so a repeated layout with the same
    // size does nothing further.
    if (r == bounds_)
        return;
    bounds_ = r;
    changed();
}

TFrame_Test::TFrame_Test(DisplayControlType& DisplayControl,
                         const protocol::SamplingDataType& Sampling_Data,
                         const std::uint8_t& DisplayMode, toolkit::StatusBar& sStatusBar1,
                         std::function<void()> RefreshRequest)
    : DisplayControl_(DisplayControl),
      Sampling_Data_(Sampling_Data), DisplayMode_(DisplayMode), sStatusBar1_(sStatusBar1),
      refreshRequest_(std::move(RefreshRequest))
{
    // The form puts the panels 3 pixels in from the frame's left edge.
    for (TPanel* panel : {&sPanel1, &sPanel2, &sPanel3})
        panel->setBounds(3, 4, 0, 0);
    PaintBox1.OnMouseDown = [this](toolkit::MouseButton b, int, int x, int y) {
        PaintBox1MouseDown(b, x, y);
    };
    PaintBox2.OnMouseDown = [this](toolkit::MouseButton b, int, int x, int y) {
        PaintBox2MouseDown(b, x, y);
    };
    PaintBox4.OnMouseDown = [this](toolkit::MouseButton b, int, int x, int y) {
        PaintBox4MouseDown(b, x, y);
    };
}

void TFrame_Test::SetFrameSize(int width, int height)
{
    width_ = width;
    height_ = height;
}

void TFrame_Test::Initialize_Test_Form()
{
    const int W = width_;
    const int H = height_;
    // Any non-zero mode is the compact layout: the panels are hidden and the paint boxes keep
    // their size.
    if (DisplayMode_ != 0) {
        for (TPanel* panel : {&sPanel1, &sPanel2, &sPanel3})
            panel->setVisible(false);
    } else {
        if (Ribbon)
            Ribbon->setVisible(true);
        // Example: a 1000 x 600 frame puts sPanel1 at (3, 4) and sPanel3 at (502, 4), both 492 x
        // 292, and sPanel2 at (3, 302), 990 x 292. sPanel1 and sPanel2 keep the left edge set in
        // the constructor.
        sPanel1.setBounds(sPanel1.bounds().Left, 4, W / 2 - 8, H / 2 - 8);
        sPanel2.setBounds(sPanel2.bounds().Left, H / 2 + 2, W - 10, H / 2 - 8);
        sPanel3.setBounds(W / 2 + 2, 4, W / 2 - 8, H / 2 - 8);
        const std::pair<TPanel*, toolkit::PaintBox*> panes[] = {
            {&sPanel1, &PaintBox1}, {&sPanel2, &PaintBox2}, {&sPanel3, &PaintBox4}};
        for (auto [panel, box] : panes) {
            panel->setVisible(true);
            // Clamped at zero because a frame under 16 pixels wide or high gives negative panel
            // sizes.
            box->setSize(std::max(0, panel->bounds().Width()), std::max(0, panel->bounds().Height()));
        }
    }
    checkBoxPosition_ = {formWidth_ - 90, 5};
}

void TFrame_Test::CreateSurfaces(int screenWidth, int screenHeight, SurfaceFactory factory)
{
    factory_ = std::move(factory);
    // Without a factory the surfaces stay null, HasSurfaces is false, and Refresh only updates the
    // status bar.
    if (!factory_)
        return;
    for (auto* surface : {&Canvas_SamplingWave, &Canvas_Harmonic, &Canvas_Parameter, &Canvas_Deg})
        *surface = factory_(screenWidth, screenHeight / 2);
}

void TFrame_Test::ensureSurface(std::unique_ptr<Canvas>& surface, int width, int height)
{
    // A null surface is left alone. A replacement takes the larger of each dimension, so surfaces
    // never shrink: a 1920 x 540 surface and a 2000 x 500 pane give 2000 x 540. The old picture is
    // lost, but Refresh fills and redraws it right after.
    if (!surface || (surface->width() >= width && surface->height() >= height))
        return;
    surface = factory_(std::max(width, surface->width()), std::max(height, surface->height()));
}

void TFrame_Test::Refresh()
{
    const auto& dc = DisplayControl_;
    const auto& data = Sampling_Data_;
    if (HasSurfaces()) {
        const int w1 = PaintBox1.width(), h1 = PaintBox1.height();
        const int w2 = PaintBox2.width(), h2 = PaintBox2.height();
        // A window larger than the screen would otherwise show panes cut short.
        ensureSurface(Canvas_SamplingWave, w1, h1);
        // The phase diagram and parameter surfaces are sized by PaintBox1 too, which holds because
        // the layout gives sPanel1 and sPanel3 (PaintBox4) the same size.
        ensureSurface(Canvas_Deg, w1, h1);
        ensureSurface(Canvas_Parameter, w1, h1);
        ensureSurface(Canvas_Harmonic, w2, h2);

        for (Canvas* surface : {Canvas_SamplingWave.get(), Canvas_Deg.get(), Canvas_Parameter.get()}) {
            surface->setBrushColor(dc.BackgroundColor);
            surface->FillRect({0, 0, w1, h1});
        }
        Canvas_Harmonic->setBrushColor(dc.BackgroundColor);
        Canvas_Harmonic->FillRect({0, 0, w2, h2});

        Rect R{RoundInt(0.01 * w1), RoundInt(0.07 * h1), RoundInt(0.99 * w1), RoundInt(0.94 * h1)};
        // Panes too small to hold a view (a collapsed window) keep their background.
        if (w1 > 0 && h1 > 0) {
            // SurfaceOf picks the shown surface by the same flag, so the surface drawn here is the
            // one PaintBox1 copies.
            if (dc.Display_Wave_Deg_Index != 0)
                PrintDeg(*Canvas_Deg, R, dc, data);
            else
                DisplaySamplingWave(*Canvas_SamplingWave, R, dc, data);
            DisplayParameters(*Canvas_Parameter, R, dc, data,
                              Instrument_SetData ? *Instrument_SetData : protocol::Instrument_SetDataType{});
        }
        // The harmonic rectangle keeps the left and top computed from PaintBox1's size. Its right
        // edge and bottom come from PaintBox2, and the bottom is the pane's full height.
        R.Right = RoundInt(0.99 * w2);
        R.Bottom = h2;
        if (w2 > 0 && h2 > 0)
            DisplayHarmonicWave(*Canvas_Harmonic, R, dc, dc.Display_THD_Index, data);

        for (toolkit::PaintBox* box : {&PaintBox1, &PaintBox4, &PaintBox2})
            box->invalidate();
    }
    sStatusBar1_.setPanelText(2, TestTimeStatusText(data.TestTime));
    sStatusBar1_.setPanelText(4, TimestampStatusText(data.Time_Stamp));
}

const Canvas* TFrame_Test::SurfaceOf(const toolkit::PaintBox& box) const
{
    if (&box == &PaintBox1)
        return DisplayControl_.Display_Wave_Deg_Index != 0 ? Canvas_Deg.get()
                                                           : Canvas_SamplingWave.get();
    if (&box == &PaintBox2)
        return Canvas_Harmonic.get();
    if (&box == &PaintBox4)
        return Canvas_Parameter.get();
    return nullptr;
}

void TFrame_Test::Paint(const toolkit::PaintBox& box, Canvas& target) const
{
    if (const Canvas* surface = SurfaceOf(box))
        surface->CopyTo(target);
}

void TFrame_Test::requestRefresh()
{
    if (refreshRequest_)
        refreshRequest_();
}

void TFrame_Test::PaintBox1MouseDown(toolkit::MouseButton button, int x, int y)
{
    if (button != toolkit::MouseButton::Left || x < kClickMarginX)
        return;
    auto& dc = DisplayControl_;
    // The default case below indexes this array by the target's distance from WaveClickTarget::U1,
    // so its order must follow the enumerators from U1 on.
    std::int32_t* flags[] = {&dc.Display_WAVE_U1_Index, &dc.Display_WAVE_U2_Index,
                             &dc.Display_WAVE_U3_Index, &dc.Display_WAVE_I1_Index,
                             &dc.Display_WAVE_I2_Index, &dc.Display_WAVE_I3_Index};
    const WaveClickTarget target = WaveHeaderClick(x, y, PaintBox1.width(), PaintBox1.height());
    switch (target) {
    case WaveClickTarget::None:
        break;
    case WaveClickTarget::BelowHeader:
        if (dc.Display_Wave_Deg_Index != 0)
            dc.Display_Wave_Deg_Index = 0;
        else
            // A single-phase (1P2W) measurement has no phase diagram.
            dc.Display_Wave_Deg_Index = Sampling_Data_.Wiring != 0 ? 1 : 0;
        break;
    case WaveClickTarget::All:
        Toggle(dc.Display_WAVE_ALL_Index);
        for (std::int32_t* flag : flags)
            *flag = dc.Display_WAVE_ALL_Index;
        break;
    default:
        Toggle(*flags[static_cast<int>(target) - static_cast<int>(WaveClickTarget::U1)]);
        break;
    }
    // After any channel or All click, the All flag is recomputed to be 1 only when all six are 1.
    // Example: with all six on, a click on U2 turns U2 off and All to 0.
    if (target != WaveClickTarget::None && target != WaveClickTarget::BelowHeader) {
        const bool all = std::all_of(std::begin(flags), std::end(flags),
                                     [](const std::int32_t* f) { return *f == 1; });
        dc.Display_WAVE_ALL_Index = all ? 1 : 0;
    }
    // Every left click past the margin requests a refresh, even one that hit nothing.
    requestRefresh();
}

void TFrame_Test::PaintBox2MouseDown(toolkit::MouseButton button, int x, int y)
{
    if (button != toolkit::MouseButton::Left || x < kClickMarginX)
        return;
    if (const auto page = HarmonicHeaderClick(x, y, PaintBox2.width(), PaintBox2.height()))
        DisplayControl_.Display_THD_Index = *page;
    requestRefresh();
}

void TFrame_Test::PaintBox4MouseDown(toolkit::MouseButton, int, int)
{
    // The flag has no view of its own; the click redraws the pane.
    DisplayControl_.Display_AH_Index = DisplayControl_.Display_AH_Index == 0 ? 1 : 0;
    requestRefresh();
}

} // namespace display
