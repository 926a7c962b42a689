#pragma once
#include <QImage>
#include <cstdint>
#include <vector>

namespace canvas {

// The device pixels the painter covers (no anti-aliasing) when it strokes one step of a
// trace two pixels wide, from the centre of logical pixel (x, a) to that of (x + 1, a + d),
// with round ends, on a picture of a whole-number pixel ratio above 1: in each device
// column near the step one run of rows. Learnt from the painter once per step height and
// from then on set straight into the picture by TraceBands.
//
// For a step one pixel wide the painter's pixels move with the step by whole device
// pixels wherever it lies: its end points sit on pixel corners and the stroke's outline
// is the same shape everywhere. So a height's runs, learnt at one place, hold at all.
class StepShapes {
public:
    // Rows of one device column, from `top` to `bottom` (both inside; none when top >
    // bottom), counted from the device row of the step's start (ratio * a).
    struct Run {
        std::int32_t top, bottom;
    };
    // The tallest step learnt, in logical pixels; taller ones are left to the painter.
    static constexpr int kTallest = 8192;

    explicit StepShapes(int ratio);

    int Ratio() const { return ratio_; }
    // Device columns a step may cover, from FirstColumn() past ratio * x.
    int FirstColumn() const { return -ratio_; }
    int Columns() const { return 4 * ratio_; }
    // The Columns() runs of a step of height d, or nullptr when the step is taller than
    // kTallest or the painter covers more than one run in a column.
    const Run* Of(int d);

private:
    bool Learn(int d);

    int ratio_;
    // Per height d + kTallest: where its runs start in runs_, kUnknown or kUnusable.
    std::vector<std::int32_t> where_;
    std::vector<Run> runs_;
};

} // namespace canvas
