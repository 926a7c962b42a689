#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "canvas/Canvas.h"
#include "recorder/Records.h"
#include "recorder/chart/ChartDraw.h"
#include "recorder/chart/ChartState.h"
#include "toolkit/Controls.h"
#include "toolkit/Timer.h"

namespace recorder {

// One channel strip under a chart: the channel's label, its readout value and three
// buttons (show/hide, scale up, scale down) that appear while the mouse is over it.
// The strip's name label is the form's (Record page or Open page name labels).
struct ChartStrip {
    toolkit::Label Channel;
    toolkit::Label Value;
    toolkit::Button ShowHide;
    toolkit::Button ScaleUp;
    toolkit::Button ScaleDown;
    toolkit::PaintBox Area; // the strip itself, for the mouse
};

// Where the chart group's parts go, in pixels of the " Record Wave " group box.
struct ChartGeometry {
    canvas::Rect panel; // the chart panel: left 5, top 16, the group less 10 x 21
    canvas::Rect pens;  // the 25-pixel white strip with the pen images
    canvas::Rect chart; // the chart's paint box
    canvas::Rect right; // the right-hand paint box (50 or 250 wide)
    canvas::Rect scroll;
    canvas::Rect range; // the range button, below the right-hand panel
};

// One chart with its controls: the Record chart (the live recording) or the Open chart
// (the file opened). Drawing goes to an off-screen main surface of 2400 x 1600 and a
// screen-sized scale surface; the paint boxes' repaints only copy them.
class TChart {
public:
    using SurfaceFactory = std::function<std::unique_ptr<canvas::Canvas>(int width, int height)>;

    TChart(ChartKind kind, RecordControlType& recording, std::array<toolkit::Label, kChannels>& names,
           toolkit::StatusBar& status, toolkit::EventLoop& loop);

    const ChartKind kind;
    ChartStateType State;

    toolkit::PaintBox ChartBox;                 // RecPaintBox, OpenPaintBox
    toolkit::PaintBox RightBox;                 // Pic5, PaintBox2
    toolkit::ScrollBar ScrollBar;               // SeSkinScrollBar1, SeSkinScrollBar2 (0 .. 450)
    toolkit::Button RangeButton;                // SeSkinButton19, SeSkinButton74
    toolkit::Button Newer;                      // SeSkinSpeedButton10, SeSkinSpeedButton13
    toolkit::Button Older;                      // SeSkinSpeedButton11, SeSkinSpeedButton14
    toolkit::Button StepUp;                     // SeSkinSpeedButton4, SeSkinSpeedButton16
    toolkit::Button StepDown;                   // SeSkinSpeedButton12, SeSkinSpeedButton15
    // The chart's toolbar, in its order: Newer, Older, Step -, Step +.
    std::array<toolkit::Button*, 4> ToolbarButtons() { return {&Newer, &Older, &StepDown, &StepUp}; }
    std::array<toolkit::Image, kChannels> Pens; // Image1 .. Image12, Image13 .. Image24
    std::array<ChartStrip, kChannels> Strips;
    std::array<toolkit::Label, kChannels>& Names;
    toolkit::PaintBox StripGroup; // the " Parameters " group box, outside the strips
    // The captions of the chart's group box and of the strips' group box.
    toolkit::Control WaveGroup;
    toolkit::Control ParameterGroup;
    toolkit::Label DateLabel;
    toolkit::Label TimeLabel;
    toolkit::Timer ScrollTimer; // one-shot, 100 ms after a scroll bar change
    toolkit::Timer ZoomInTimer; // Record chart: widens the right panel, 25 ms a step
    toolkit::Timer ZoomOutTimer;

    int RightWidth = 50;
    // Top of each pen image, from the chart's top: beside the newest point of its trace.
    std::array<int, kChannels> PenTop{};

    // Units of the statistics table and of the strips' readout, per channel.
    std::function<std::string(int channel)> StatsUnit;
    std::function<std::string(int channel)> CursorUnit;
    // The display step changed (the Record chart's grid timer follows it).
    std::function<void()> StepChanged;
    // The geometry changed (the window places the widgets again).
    std::function<void()> LayoutChanged;
    // Pen image files that a layout pass could not find (told once per run).
    std::function<void(const std::string& message)> PenImagesMissing;

    static constexpr int kMainWidth = 2400, kMainHeight = 1600;
    static constexpr int kPenStrip = 25;
    static constexpr int kBottomRow = 20; // the scroll bar's and the range button's row
    static constexpr int kScrollRange = 450;
    static constexpr int kNarrow = 50, kWide = 250;

    // The surfaces: the main one 2400 x 1600, the scale one of the screen's size.
    void CreateSurfaces(int screenWidth, int screenHeight, SurfaceFactory factory);
    bool HasSurfaces() const { return main_ != nullptr; }
    const canvas::Canvas* MainSurface() const { return main_.get(); }
    const canvas::Canvas* ScaleSurface() const { return scale_.get(); }
    // Paint requests: copy the surfaces.
    void PaintChart(canvas::Canvas& target) const;
    void PaintRight(canvas::Canvas& target) const;

    // Samples the chart can show (N of the navigation).
    int Samples() const { return ChartSamples(kind, recording_); }
    // DrawRecordChart / DrawOpenChart: redraws everything from the current state.
    void Draw();
    const ChartDrawResult& LastDraw() const { return last_; }

    // The layout pass: places the parts in a group box of groupWidth x groupHeight,
    // reloads the pen images from `penDir` and redraws.
    void Layout(int groupWidth, int groupHeight, const std::string& penDir);
    const ChartGeometry& Geometry() const { return geometry_; }

    // Start recording: the Record chart shows the newest samples one per column.
    void ResetForRecording();

    // Handlers.
    void RangeButtonClick();
    void NewerClick();
    void OlderClick();
    void StepUpClick();
    void StepDownClick();
    void ScrollBarChange();
    void ScrollTimerTimer();
    void ChartMouseDown(int x);
    void ChartMouseMove(int x);
    void ChartMouseUp(int x);
    void ToggleStatistics();
    void ZoomInTimerTimer();
    void ZoomOutTimerTimer();
    void ShowHideClick(int channel);
    void ScaleUpClick(int channel);
    void ScaleDownClick(int channel);
    void StripMouseMove(int channel);
    void StripGroupMouseMove();

    // The largest ScaleIndex the scale-up button reaches (Record 20, Open 16).
    int MaxScaleIndex() const { return kind == ChartKind::Record ? 20 : 16; }

private:
    void Arrange();
    void SetScrollPosition();
    void ShowCursor(int x);
    void SetRightWidth(int width);
    void EnableScaleButtons(int channel);

    RecordControlType& recording_;
    toolkit::StatusBar& status_;
    std::unique_ptr<canvas::Canvas> main_;
    std::unique_ptr<canvas::Canvas> scale_;
    ChartDrawResult last_;
    ChartGeometry geometry_;
    int groupWidth_ = 0, groupHeight_ = 0;
    bool settingScroll_ = false;
    bool pressed_ = false;
    bool dragged_ = false;
    int downX_ = 0;
    int downOffset_ = 0;
    bool missingTold_ = false;
};

} // namespace recorder
