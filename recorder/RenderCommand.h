#pragma once
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "recorder/Records.h"
#include "recorder/chart/ChartDraw.h"
#include "recorder/chart/ChartState.h"

namespace toolkit {
class StatusBar;
}

namespace recorder {

// What the render command draws with: off-screen surfaces, and a way to write one as PNG.
struct RenderBackend {
    std::function<std::unique_ptr<canvas::Canvas>(int width, int height)> makeSurface;
    std::function<bool(const canvas::Canvas& surface, const std::string& path)> savePng;
};

// The Open chart of `recording` as a picture of width x height pixels, laid out as the
// Open Record page's chart panel without its scroll bar: the 25-pixel white strip with
// the pen markers at the left, the chart, and the right-hand panel (250 pixels wide
// when state.StatsShown, else 50) at the right. Status panels 2 .. 6 go to `status`.
std::unique_ptr<canvas::Canvas> RenderOpenChart(const RecordControlType& recording, const ChartStateType& state,
                                                int width, int height, const RenderBackend& backend,
                                                toolkit::StatusBar* status = nullptr);

// modbus-recorder render FILE.kqb --out FILE.png [--size WxH] [--step N] [--offset N]
//                               [--range 0|1|2] [--stats]
// Prints the status panels' texts; exit status 0 written, 1 the file could not be read or
// the picture not written, 2 a usage error.
int RunRenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const RenderBackend& backend);

} // namespace recorder
