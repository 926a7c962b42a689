/*
 * Drives the live view frame on recording canvases. The fixture lays the frame out, creates its
 * four off-screen surfaces through a factory that logs their sizes, and counts the frame's redraw
 * requests. The tests cover pane placement for two frame sizes and the compact mode that hides the
 * panes and the ribbon. They check that Refresh draws each view onto its own surface and sets the
 * status texts, and that paint boxes repaint only by copying a surface. They also check that
 * surfaces grow for large panes, and how clicks in each pane change display flags and request
 * redraws.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Measurement.h"
#include "display/HarmonicView.h"
#include "display/LiveView.h"
#include "canvas/PrintText.h"
#include "canvas/RecordingCanvas.h"
#include "display/WaveformView.h"

using canvas::DrawOp;
using canvas::Rect;
using canvas::RecordingCanvas;
using display::TFrame_Test;
using toolkit::MouseButton;

namespace {

// The fixture sets this as dc.BackgroundColor, so the first fill on each surface can be matched
// against it.
constexpr canvas::Color kBackground = 0x010200;

// The live view frame on recording surfaces, with its redraw requests counted.
struct Fixture {
    std::unique_ptr<protocol::SamplingDataType> data = liveview_test::ThreePhaseMeasurement();
    display::DisplayControlType dc;
    // The frame reads this field, so setting it and calling Initialize_Test_Form again switches
    // the layout; 1 is the compact one.
    std::uint8_t mode = 0;
    // The tests read panel 2 for the test time and panel 4 for the timestamp.
    toolkit::StatusBar status{"sStatusBar1", {100, 120, 220, 250, 100}};
    int requests = 0;
    // Declared after the fields it is built from, so they are constructed first; every redraw
    // request increments requests, which the click tests compare before and after each click.
    TFrame_Test frame{dc, *data, mode, status, [this] { ++requests; }};
    std::vector<std::pair<int, int>> made;

    // Sizes the frame and the form, lays it out, and then creates surfaces for a 1280 x 1024
    // screen, logging each requested size in made.
    explicit Fixture(int width = 1017, int height = 620)
    {
        dc.BackgroundColor = kBackground;
        frame.SetFrameSize(width, height);
        frame.SetFormWidth(width);
        frame.Initialize_Test_Form();
        frame.CreateSurfaces(1280, 1024, [this](int w, int h) {
            made.emplace_back(w, h);
            return std::make_unique<RecordingCanvas>(w, h);
        });
    }
    RecordingCanvas& surface(const std::unique_ptr<canvas::Canvas>& c)
    {
        // The factory only ever makes RecordingCanvas, so this downcast holds for every surface it
        // created.
        return static_cast<RecordingCanvas&>(*c);
    }
    void clearSurfaces()
    {
        // Drops the recorded operations so that a later Refresh or Paint can be checked on its
        // own.
        for (auto* c : {&frame.Canvas_SamplingWave, &frame.Canvas_Deg, &frame.Canvas_Parameter,
                        &frame.Canvas_Harmonic})
            surface(*c).clear();
    }
};

// Only fills and outlines count; another kind of operation with the same rectangle does not match.
bool HasRect(const RecordingCanvas& c, const Rect& r)
{
    for (const DrawOp& op : c.ops())
        if ((op.kind == DrawOp::Kind::FillRect || op.kind == DrawOp::Kind::Rectangle) && op.rect == r)
            return true;
    return false;
}

} // namespace

TEST(LiveView, LayoutPlacesThePanesByHalvesOfTheFrameAndCompactHidesThem)
{
    // With integer halves W/2 and H/2 (508 and 310 for 1017 x 620), the upper panes end 5 and 4
    // pixels short of the halves. The following panes start 2 pixels past them, and the far edges
    // sit at twice the half less 6. The 1001 x 601 case shows that the halves round down.
    struct Case {
        int W, H;
        Rect panel1, panel3, panel2;
    } cases[] = {
        {1017, 620, {3, 4, 503, 306}, {510, 4, 1010, 306}, {3, 312, 1010, 614}},
        {1001, 601, {3, 4, 495, 296}, {502, 4, 994, 296}, {3, 302, 994, 594}},
    };
    for (const auto& c : cases) {
        Fixture f(c.W, c.H);
        EXPECT_EQ(f.frame.sPanel1.bounds(), c.panel1) << c.W;
        EXPECT_EQ(f.frame.sPanel3.bounds(), c.panel3) << c.W;
        EXPECT_EQ(f.frame.sPanel2.bounds(), c.panel2) << c.W;
        EXPECT_EQ(f.frame.PaintBox1.width(), c.panel1.Width());
        EXPECT_EQ(f.frame.PaintBox4.height(), c.panel3.Height());
        EXPECT_EQ(f.frame.PaintBox2.width(), c.panel2.Width());
        EXPECT_EQ(f.frame.sCheckBox1Position(), (canvas::Point{c.W - 90, 5}));
    }

    // The ribbon starts hidden; mode 1 keeps it hidden along with the panes, and only mode 0 shows
    // all of them again.
    Fixture f;
    toolkit::Control ribbon;
    ribbon.setVisible(false);
    f.frame.Ribbon = &ribbon;
    f.mode = 1;
    f.frame.Initialize_Test_Form();
    for (auto* panel : {&f.frame.sPanel1, &f.frame.sPanel2, &f.frame.sPanel3})
        EXPECT_FALSE(panel->visible()) << panel->name();
    EXPECT_FALSE(ribbon.visible());
    f.mode = 0;
    f.frame.Initialize_Test_Form();
    for (auto* panel : {&f.frame.sPanel1, &f.frame.sPanel2, &f.frame.sPanel3})
        EXPECT_TRUE(panel->visible()) << panel->name();
    EXPECT_TRUE(ribbon.visible());
}

TEST(LiveView, RefreshDrawsEachPaneIntoItsRectangleAndSetsTheStatusTexts)
{
    Fixture f;
    // Surfaces are screen width by half the screen height.
    EXPECT_EQ(f.made, (std::vector<std::pair<int, int>>(4, {1280, 512})));
    int repaints = 0;
    for (auto* box : {&f.frame.PaintBox1, &f.frame.PaintBox2, &f.frame.PaintBox4})
        box->addObserver([&] { ++repaints; });

    f.frame.Refresh();
    // These are the panel sizes from the layout: 503 - 3 = 500 by 306 - 4 = 302 above, and 1010 -
    // 3 = 1007 by 614 - 312 = 302 below.
    const int w1 = 500, h1 = 302, w2 = 1007, h2 = 302;
    ASSERT_EQ(f.frame.PaintBox1.width(), w1);
    ASSERT_EQ(f.frame.PaintBox1.height(), h1);
    ASSERT_EQ(f.frame.PaintBox2.width(), w2);
    ASSERT_EQ(f.frame.PaintBox2.height(), h2);

    // Every surface starts with the background over its pane.
    for (auto [surface, w, h] : {std::tuple{&f.frame.Canvas_SamplingWave, w1, h1},
                                 std::tuple{&f.frame.Canvas_Deg, w1, h1},
                                 std::tuple{&f.frame.Canvas_Parameter, w1, h1},
                                 std::tuple{&f.frame.Canvas_Harmonic, w2, h2}}) {
        const auto& ops = f.surface(*surface).ops();
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops[0].kind, DrawOp::Kind::FillRect);
        EXPECT_EQ(ops[0].rect, (Rect{0, 0, w, h}));
        EXPECT_EQ(ops[0].brush.color, kBackground);
    }

    // The views get 1% .. 99% of the width and 7% .. 94% of the height; the harmonic view
    // the same left and top, 99% of its own width and its full height.
    const Rect R{5, 21, 495, 284};
    // R is 1% and 99% of 500 (5 and 495) and 7% and 94% of 302, rounded: 21.14 gives 21 and 283.88
    // gives 284. R2's right edge is 99% of 1007, so 996.93 rounds to 997.
    const Rect R2{5, 21, 997, h2};
    const auto& wave = f.surface(f.frame.Canvas_SamplingWave);
    EXPECT_TRUE(HasRect(wave, display::WaveSelectorBox(R, -11, display::WaveSelector::U1)));
    EXPECT_NE(wave.findText("SEC/DIV"), nullptr);
    // With the phase diagram off, the Deg surface gets only its background fill.
    EXPECT_EQ(f.surface(f.frame.Canvas_Deg).ops().size(), 1u);
    EXPECT_NE(f.surface(f.frame.Canvas_Parameter).findText("3P4W"), nullptr);
    const auto& harmonic = f.surface(f.frame.Canvas_Harmonic);
    EXPECT_TRUE(HasRect(harmonic, display::HarmonicPageBox(R2, -11, 0)));
    EXPECT_NE(harmonic.findText("U1 Wave"), nullptr);

    EXPECT_EQ(f.status.panelText(2), canvas::TestTimeStatusText(f.data->TestTime));
    EXPECT_EQ(f.status.panelText(4), "Timestamp:1234.5");
    // Refresh invalidates each of the three paint boxes exactly once.
    EXPECT_EQ(repaints, 3);

    // With the phase diagram on, the waveform surface keeps only its background.
    f.dc.Display_Wave_Deg_Index = 1;
    f.clearSurfaces();
    f.frame.Refresh();
    EXPECT_NE(f.surface(f.frame.Canvas_Deg).findText("Bndwidth "), nullptr);
    EXPECT_EQ(f.surface(f.frame.Canvas_SamplingWave).ops().size(), 1u);
}

TEST(LiveView, APaintBoxRepaintsByCopyingItsSurfaceOnly)
{
    Fixture f;
    f.frame.Refresh();
    f.clearSurfaces();
    struct Case {
        const toolkit::PaintBox* box;
        int deg;
        const canvas::Canvas* source;
    } cases[] = {
        {&f.frame.PaintBox1, 0, f.frame.Canvas_SamplingWave.get()},
        {&f.frame.PaintBox1, 1, f.frame.Canvas_Deg.get()},
        {&f.frame.PaintBox4, 0, f.frame.Canvas_Parameter.get()},
        {&f.frame.PaintBox2, 1, f.frame.Canvas_Harmonic.get()},
    };
    // For PaintBox1, Display_Wave_Deg_Index picks the source: 0 copies the waveform surface and 1
    // copies the phase diagram surface.
    for (const auto& c : cases) {
        f.dc.Display_Wave_Deg_Index = c.deg;
        RecordingCanvas box(c.box->width(), c.box->height());
        f.frame.Paint(*c.box, box);
        ASSERT_EQ(box.ops().size(), 1u) << c.box->name();
        EXPECT_EQ(box.ops()[0].kind, DrawOp::Kind::Copy);
        EXPECT_EQ(box.ops()[0].source, c.source) << c.box->name();
        EXPECT_EQ(box.ops()[0].rect, (Rect{0, 0, c.box->width(), c.box->height()}));
    }
    // No view was drawn for the repaints.
    for (auto* s : {&f.frame.Canvas_SamplingWave, &f.frame.Canvas_Deg, &f.frame.Canvas_Parameter,
                    &f.frame.Canvas_Harmonic})
        EXPECT_TRUE(f.surface(*s).ops().empty());
}

TEST(LiveView, SurfacesGrowWhenAPaneIsLargerThanTheScreenHalf)
{
    // A 3000 x 1600 frame makes panes larger than the 1280 x 512 surfaces, so Refresh has to
    // replace the surfaces before drawing on them.
    Fixture f(3000, 1600);
    f.frame.Refresh();
    EXPECT_GE(f.frame.Canvas_Harmonic->width(), f.frame.PaintBox2.width());
    EXPECT_GE(f.frame.Canvas_Harmonic->height(), f.frame.PaintBox2.height());
    EXPECT_GE(f.frame.Canvas_SamplingWave->height(), f.frame.PaintBox1.height());
    // The new surfaces were drawn on.
    EXPECT_NE(f.surface(f.frame.Canvas_Harmonic).findText("U1 Wave"), nullptr);
}

// The top-left pane is 500 x 302: columns of 485 / 9 = 53.9 pixels, a header band of 24.
TEST(LiveView, WaveformPaneClicksToggleTracesAndThePhaseDiagram)
{
    // Click positions across the header band; y 10 lies inside its 24 pixels and y 150 lies below
    // it.
    constexpr int U1 = 135, I3 = 400, ALL = 470, Header = 10, Below = 150;
    struct Step {
        MouseButton button;
        int x, y;
        // Expected flags U1 U2 U3 I1 I2 I3 ALL and phase diagram afterwards, and whether a
        // redraw was requested.
        std::array<int, 8> after;
        bool redraw;
    };
    const Step steps[] = {
        // Left of 56 pixels nothing happens, not even a redraw; nor for other buttons.
        {MouseButton::Left, 40, Header, {1, 1, 1, 1, 1, 1, 1, 0}, false},
        {MouseButton::Right, U1, Header, {1, 1, 1, 1, 1, 1, 1, 0}, false},
        // U1 off turns ALL off; on again turns ALL on.
        {MouseButton::Left, U1, Header, {0, 1, 1, 1, 1, 1, 0, 0}, true},
        {MouseButton::Left, U1, Header, {1, 1, 1, 1, 1, 1, 1, 0}, true},
        {MouseButton::Left, I3, Header, {1, 1, 1, 1, 1, 0, 0, 0}, true},
        // ALL while off turns every trace on; while on, every trace off.
        {MouseButton::Left, ALL, Header, {1, 1, 1, 1, 1, 1, 1, 0}, true},
        {MouseButton::Left, ALL, Header, {0, 0, 0, 0, 0, 0, 0, 0}, true},
        {MouseButton::Left, I3, Header, {0, 0, 0, 0, 0, 1, 0, 0}, true},
        // The brand tag's columns change nothing but still redraw.
        {MouseButton::Left, 100, Header, {0, 0, 0, 0, 0, 1, 0, 0}, true},
        // Below the header: the phase diagram on and off again.
        {MouseButton::Left, U1, Below, {0, 0, 0, 0, 0, 1, 0, 1}, true},
        {MouseButton::Left, 60, Below, {0, 0, 0, 0, 0, 1, 0, 0}, true},
    };
    Fixture f;
    for (const Step& s : steps) {
        const int before = f.requests;
        f.frame.PaintBox1.OnMouseDown(s.button, 0, s.x, s.y);
        const auto& d = f.dc;
        const std::array<int, 8> now = {d.Display_WAVE_U1_Index, d.Display_WAVE_U2_Index,
                                        d.Display_WAVE_U3_Index, d.Display_WAVE_I1_Index,
                                        d.Display_WAVE_I2_Index, d.Display_WAVE_I3_Index,
                                        d.Display_WAVE_ALL_Index, d.Display_Wave_Deg_Index};
        EXPECT_EQ(now, s.after) << s.x << "," << s.y;
        // A handled click requests exactly one redraw and an ignored click requests none.
        EXPECT_EQ(f.requests - before, s.redraw ? 1 : 0) << s.x << "," << s.y;
    }

    // A single-phase measurement never switches the phase diagram on.
    f.data->Wiring = 0;
    // With Wiring set to 0, a click below the header sent straight to the handler leaves
    // Display_Wave_Deg_Index at 0.
    f.frame.PaintBox1MouseDown(MouseButton::Left, U1, Below);
    EXPECT_EQ(f.dc.Display_Wave_Deg_Index, 0);
}

// The bottom pane is 1007 x 302: columns of 977 / 13 = 75.2 pixels, a header band of 24.
TEST(LiveView, HarmonicPaneClicksChooseThePageAndParameterClicksRedraw)
{
    struct Step {
        MouseButton button;
        int x, y;
        int page;
        bool redraw;
    } steps[] = {
        {MouseButton::Left, 160, 10, 1, true},  // column 2
        {MouseButton::Left, 870, 10, 10, true}, // column 11
        {MouseButton::Left, 1000, 10, 11, true},
        {MouseButton::Left, 60, 10, 11, true},   // the first column selects nothing
        {MouseButton::Left, 300, 100, 11, true},       // below the check boxes
        {MouseButton::Left, 50, 10, 11, false},
        {MouseButton::Middle, 300, 10, 11, false},
    };
    // The page is one less than the column: column 2 gives page 1 and column 11 gives page 10. At
    // x 50 the click is ignored entirely, whereas x 60 still requests a redraw, and a middle click
    // does nothing.
    Fixture f;
    for (const Step& s : steps) {
        const int before = f.requests;
        f.frame.PaintBox2.OnMouseDown(s.button, 0, s.x, s.y);
        EXPECT_EQ(f.dc.Display_THD_Index, s.page) << s.x << "," << s.y;
        EXPECT_EQ(f.requests - before, s.redraw ? 1 : 0) << s.x << "," << s.y;
    }

    // Both left and right clicks on the parameter pane request one redraw each.
    for (MouseButton b : {MouseButton::Left, MouseButton::Right}) {
        const int before = f.requests;
        f.frame.PaintBox4.OnMouseDown(b, 0, 5, 5);
        EXPECT_EQ(f.requests - before, 1);
    }
}
