#pragma once
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "display/DisplayControl.h"
#include "display/LiveView.h"
#include "protocol/RecordingRecords.h"
#include "protocol/SamplingData.h"

namespace analyzer {

// What the render command draws with: off-screen surfaces, and a way to write one as PNG.
struct RenderBackend {
    display::TFrame_Test::SurfaceFactory makeSurface;
    std::function<bool(const canvas::Canvas& surface, const std::string& path)> savePng;
};

// The colours of the settings page's defaults, and a one-pixel pen: how a measurement
// is drawn when no settings are at hand.
void ApplyDefaultViewColours(display::DisplayControlType& DisplayControl);

// The colour between the panes, where the window shows its own background.
constexpr canvas::Color kFrameColor = 0xF0F0F0;

// Draws the live view frame of `width` x `height` pixels for a measurement, with the three
// panes where the window puts them and each pane exactly as its paint box shows it.
// Returns the picture, made by `makeSurface`.
std::unique_ptr<canvas::Canvas> RenderLiveView(const protocol::SamplingDataType& data,
                                                const display::DisplayControlType& DisplayControl,
                                                int width, int height,
                                                const display::TFrame_Test::SurfaceFactory& makeSurface);

// Draws the record view of a record file, `width` x `height` pixels of its paint box, at the
// window (Point_Start, Display_Number) the file holds, without the cursor.
std::unique_ptr<display::Canvas> RenderRecordView(protocol::RecordFileType& file,
                                                  const display::DisplayControlType& DisplayControl,
                                                  int width, int height,
                                                  const display::TFrame_Test::SurfaceFactory& makeSurface);

// power-analyzer render FILE.kqr3 --out FILE.png [--size WxH] [--start N] [--zoom N]
// power-analyzer render FILE.kqm3 --out FILE.png [--size WxH] [--phase] [--page N]
// Exit status: 0 written, 1 the file could not be read or the picture not written,
// 2 a usage error.
int RunRenderCommand(const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err, const RenderBackend& backend);

} // namespace analyzer
