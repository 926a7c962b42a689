#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "display/CanvasNames.h"
#include "display/DisplayControl.h"
#include "protocol/InstrumentSettings.h"
#include "protocol/SamplingData.h"
#include "toolkit/Controls.h"

namespace display {

// A panel of the live view frame: where it lies in the frame, in pixels, and whether it
// shows. Its paint box fills it.
class TPanel : public toolkit::Control {
public:
    using Control::Control;
    const Rect& bounds() const { return bounds_; }
    void setBounds(int left, int top, int width, int height);

private:
    Rect bounds_;
};

// The measurement page of the main window: the waveform or phase diagram top left
// (PaintBox1 in sPanel1), the parameter table top right (PaintBox4 in sPanel3) and the
// harmonic view along the bottom (PaintBox2 in sPanel2).
//
// A refresh draws the views onto off-screen surfaces and asks the paint boxes to repaint;
// a paint box repaints by copying its surface, never by drawing the views. Clicks on the
// panes change what is shown and request a refresh, which the caller merges (the main
// window's one-shot timer), so at most one redraw runs per timer interval.
class TFrame_Test {
public:
    // Makes an off-screen surface of width x height logical pixels.
    using SurfaceFactory = std::function<std::unique_ptr<Canvas>(int width, int height)>;

    TFrame_Test(DisplayControlType& DisplayControl,
                const protocol::SamplingDataType& Sampling_Data, const std::uint8_t& DisplayMode,
                toolkit::StatusBar& sStatusBar1, std::function<void()> RefreshRequest);

    TPanel sPanel1{"sPanel1"}, sPanel2{"sPanel2"}, sPanel3{"sPanel3"};
    toolkit::PaintBox PaintBox1{"PaintBox1"}, PaintBox2{"PaintBox2"}, PaintBox4{"PaintBox4"};

    // Made visible by the normal layout, when given.
    toolkit::Control* Ribbon = nullptr;
    // The instrument's measuring set-up for the parameter table's footer (PT, CT, stop
    // time); without it the footer shows a set-up not yet read.
    const protocol::Instrument_SetDataType* Instrument_SetData = nullptr;

    // The frame's size and the main window's width, kept current by the window.
    void SetFrameSize(int width, int height);
    void SetFormWidth(int width) { formWidth_ = width; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Lays the panes out for the frame's size: hidden in the compact layout, otherwise
    // two panes side by side on top and the harmonic pane below; places the compact
    // check box 90 pixels left of the window's right edge.
    void Initialize_Test_Form();
    // Where the compact check box goes (left, top), in the main window.
    Point sCheckBox1Position() const { return checkBoxPosition_; }

    // Makes the four off-screen surfaces, each screen width by half the screen height
    // (grown later when a pane is larger). Without surfaces a refresh draws nothing.
    void CreateSurfaces(int screenWidth, int screenHeight, SurfaceFactory factory);
    bool HasSurfaces() const { return Canvas_SamplingWave != nullptr; }

    // One refresh: draws the three panes onto their surfaces, asks the paint boxes to
    // repaint and sets the status panels 2 (test time) and 4 (instrument time stamp).
    void Refresh();

    // The surface a paint box shows, or nullptr before the surfaces exist.
    const Canvas* SurfaceOf(const toolkit::PaintBox& box) const;
    // A paint box's repaint: copies its surface onto the box's own canvas.
    void Paint(const toolkit::PaintBox& box, Canvas& target) const;

    // Mouse clicks on the panes, in the pane's pixels.
    void PaintBox1MouseDown(toolkit::MouseButton button, int x, int y);
    void PaintBox2MouseDown(toolkit::MouseButton button, int x, int y);
    void PaintBox4MouseDown(toolkit::MouseButton button, int x, int y);

    // Panes left of this x take no clicks (the brand tag sits there).
    static constexpr int kClickMarginX = 56;

    std::unique_ptr<Canvas> Canvas_SamplingWave, Canvas_Harmonic, Canvas_Parameter, Canvas_Deg;

private:
    void requestRefresh();
    // Replaces a surface that is smaller than the pane it is drawn for.
    void ensureSurface(std::unique_ptr<Canvas>& surface, int width, int height);

    DisplayControlType& DisplayControl_;
    const protocol::SamplingDataType& Sampling_Data_;
    const std::uint8_t& DisplayMode_;
    toolkit::StatusBar& sStatusBar1_;
    std::function<void()> refreshRequest_;
    SurfaceFactory factory_;
    int width_ = 0;
    int height_ = 0;
    int formWidth_ = 0;
    Point checkBoxPosition_;
};

} // namespace display
