#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analyzer/trend/TrendLog.h"
#include "canvas/Canvas.h"

namespace analyzer::trend {

// The trend plot of a log: one pane per parameter, stacked, each with its own value
// scale, over a common time axis in local dates and times. In each pixel column the
// band spans the smallest minimum to the largest maximum of the intervals the column
// covers and the line joins the averages; columns without a measurement leave a gap.
class TrendPlot {
public:
    explicit TrendPlot(const TrendLog& log);

    // The rows shown: [from, to), fractions allowed (zoom and scroll keep them).
    double viewFrom = 0, viewTo = 0;
    // Shows every row.
    void ShowAll();
    // Zooms by `factor` (< 1 in, > 1 out) about the row at `anchor`, held within the log.
    void Zoom(double factor, double anchor);
    // Moves the view by `rows`, held within the log.
    void Scroll(double rows);

    // Draws into `area` of the canvas.
    void Draw(canvas::Canvas& canvas, const canvas::Rect& area) const;

    // The plot area of the panes within `area` (left of it the value labels, below it the
    // time labels), and the row under pixel column x of it.
    // Margins grow with the surface's dpi (96 on screen).
    static canvas::Rect PlotArea(const canvas::Rect& area, int dpi = 96);
    double RowAt(const canvas::Rect& area, int x) const;

    // What the cursor readout shows for the row at pixel column x: per series min, avg,
    // max (NaN in a gap) and the row's count.
    struct Readout {
        std::int64_t start = 0;
        int count = 0;
        std::vector<std::pair<std::string, TrendPyramid::Span>> values;
    };
    std::optional<Readout> ReadoutAt(const canvas::Rect& area, int x) const;

private:
    const TrendLog& log_;
    std::vector<TrendPyramid> pyramids_;
};

// The colour of each series in the plot.
canvas::Color SeriesColor(std::size_t k);

} // namespace analyzer::trend
