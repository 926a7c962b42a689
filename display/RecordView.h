#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/CanvasNames.h"
#include "display/DisplayControl.h"
#include "protocol/RecordingRecords.h"
#include "toolkit/Controls.h"
#include "toolkit/EventLoop.h"
#include "toolkit/Timer.h"

namespace display {

// Which traces the record view shows: 1 shown, 0 hidden; ALL is 1 when all six are.
struct RecordWaveSwitches {
    std::int32_t Record_WAVE_U1_Index = 1;
    std::int32_t Record_WAVE_U2_Index = 1;
    std::int32_t Record_WAVE_U3_Index = 1;
    std::int32_t Record_WAVE_I1_Index = 1;
    std::int32_t Record_WAVE_I2_Index = 1;
    std::int32_t Record_WAVE_I3_Index = 1;
    std::int32_t Record_WAVE_ALL_Index = 1;
};

// Samples the view draws per window for a Display_Number: the four zoom steps and
// anything from 2 to 512 as they are; 0 and 1 (no step between two samples) as the
// start-up 64; more than 512 as 512.
int RecordWindowSamples(std::uint16_t Display_Number);

// The zoom button's next step: 64, 128, 256, 512 and back to 64; any other value stays.
std::uint16_t NextRecordZoom(std::uint16_t Display_Number);

// The sample the view reads at `index`: 0 for positions outside the arrays.
inline std::int16_t RecordSample(const std::int16_t *samples, std::int64_t index) {
    return index >= 0 && index < protocol::kRecordSamples ? samples[index] : 0;
}

// Status panel 2 of the record view: "Record Time: " and the date-time of the record
// file buffer, in the same form as the live view's "Test Time: ".
std::string RecordTimeStatusText(double data,
                                 const toolkit::DateFormats &dates = toolkit::IsoDateFormats());

// Draws the record view into CanvasPIC: grid and time labels over myRect, the shown
// traces of the window Point_Start .. Point_Start + window - 1 (each scaled to its own
// peak), the brand tag and the clickable legend above myRect, and when en is 1 a cursor
// at x with the values of every shown signal and the channel powers. A Point_Start past
// Total_Record_quantity is first brought back to it. y is not used.
int DisplayRecordWave(Canvas &CanvasPIC, Rect myRect, const DisplayControlType &D_Control,
                      protocol::RecordDataType &RecordData, const RecordWaveSwitches &switches,
                      int x, int y, int en);

// The Record page's view: the paint box above a horizontal scroll bar. A redraw draws the
// view onto an off-screen surface and asks the paint box to repaint, which copies the
// surface. Dragging the waveform scrolls one sample per pixel; clicks on the legend show
// and hide traces; while the mouse is inside, a cursor reads the values under it.
class TFrame_Record {
public:
    using SurfaceFactory = std::function<std::unique_ptr<Canvas>(int width, int height)>;

    // RecordData and its file buffer's date-time `data` are the program's; RedrawRequest
    // enables the one-shot redraw timer Timer_Updata_Record_Display. The status bar writes
    // the date-time in the loop's (the user's) form.
    TFrame_Record(DisplayControlType &DisplayControl, protocol::RecordDataType &RecordData,
                  const double &data, toolkit::StatusBar &sStatusBar1, toolkit::EventLoop &loop,
                  std::function<void()> RedrawRequest);

    toolkit::PaintBox PaintBox1{"PaintBox1"};
    toolkit::ScrollBar sScrollBar1{"sScrollBar1"};
    // Bunches scroll movements into one redraw.
    toolkit::Timer Timer1;
    static constexpr int kScrollBarHeight = 17;

    RecordWaveSwitches Switches;
    std::uint8_t mouse_down_flag = 0;
    std::int32_t mouse_shift = 0;
    std::uint8_t DisplayPoint = 0;

    // The frame's size: the paint box fills it above the scroll bar.
    void SetFrameSize(int width, int height);

    // The off-screen surface, screen sized (grown when the paint box is larger).
    void CreateSurface(int screenWidth, int screenHeight, SurfaceFactory factory);
    bool HasSurface() const { return Canvas_RecordWave != nullptr; }
    std::unique_ptr<Canvas> Canvas_RecordWave;

    // The redraw timer's work (Timer_Updata_Record_DisplayTimer without the timer).
    void Redraw();
    // PaintBox1's repaint: copies the surface.
    void Paint(Canvas &target) const;

    void PaintBox1MouseDown(toolkit::MouseButton button, int x, int y);
    void PaintBox1MouseMove(int x, int y);
    void PaintBox1MouseUp(toolkit::MouseButton button, int x, int y);
    void PaintBox1MouseEnter();
    void PaintBox1MouseLeave();
    void sScrollBar1Change();
    void Timer1Timer();

    // The legend row's height and the x where each legend column starts, in pixels.
    int LegendRowHeight() const;

    // Clicks left of this x do nothing.
    static constexpr int kClickMarginX = 55;

private:
    void requestRedraw();

    DisplayControlType &DisplayControl_;
    protocol::RecordDataType &RecordData_;
    const double &data_;
    toolkit::StatusBar &sStatusBar1_;
    const toolkit::DateFormats &dates_;
    std::function<void()> redrawRequest_;
    SurfaceFactory factory_;
};

} // namespace display
