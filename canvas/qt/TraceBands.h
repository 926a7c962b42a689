#pragma once
#include <QImage>
#include <cstddef>
#include <vector>

namespace canvas {

class StepShapes;

// Traces two pixels wide (see Canvas::Trace) set straight into an off-screen picture. At
// one device pixel per logical pixel, over each one-pixel step from (x, a) to (x + 1, b) a
// band covers columns x and x + 1 from the higher of the two rows down to one row below
// the lower, clipped to the picture. At a whole pixel ratio above 1 each step covers the
// painter's own pixels for it (see StepShapes), so the trace is what the painter strokes.
//
// Traces drawn one after another are collected and set together. In one column a trace's
// two bands both hold the trace's point there, so together they are one run of rows: the
// highest to one below the lowest of the point and its two neighbours (at higher ratios a
// device column holds the runs of the steps whose shapes reach into it). The runs are set
// from the last trace back, each pixel only where no later trace has set it: the picture
// is the same as band after band in drawing order, but a pixel that twelve traces swinging
// across the whole chart all cover is written once instead of twelve times (twice each).
class TraceBands {
public:
    // A trace of n >= 2 points, its first at column x0, in `color`.
    void Add(int x0, const int* y, int n, QRgb color);
    bool Empty() const { return traces_.empty(); }
    // Sets the collected traces into `picture` (RGB32, no painter drawing on it) and
    // forgets them: as bands, or with `shapes` as the painter's steps at its pixel ratio
    // (which must know every step height of the traces).
    void SetInto(QImage& picture, const StepShapes* shapes = nullptr);

private:
    struct Trace {
        int x0;
        int n;
        QRgb color;
        std::size_t first; // into rows_
    };
    // Rows first..last of one column, both inside.
    struct Run {
        int first;
        int last;
    };

    template <bool Shaped>
    void setInto(QImage& picture, const StepShapes* shapes);

    std::vector<Trace> traces_;
    std::vector<int> rows_;
    // Working lists of SetInto: the traces that reach into the picture in order of their
    // first column, those that reach into the current column (the last drawn first), and
    // the column's rows set so far (runs in order, apart from one another).
    std::vector<std::size_t> starts_;
    std::vector<std::size_t> active_;
    std::vector<Run> covered_;
};

} // namespace canvas
