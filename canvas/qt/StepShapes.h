#pragma once
#include <QImage>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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
// is the same shape everywhere. So a height's runs, learnt at one place, hold at all, on
// every surface of the same pixel ratio: ForRatio() gives the one set of shapes the
// program's surfaces share, so that a new surface (a page shown, a window resized) draws
// with the heights learnt before. The heights a trace lacks are learnt together, side by
// side in one picture drawn by one painter.
//
// Safe to use from several threads: learning is serialised, and a height's runs, once
// learnt, are never changed or moved, so reading them takes no lock.
class StepShapes {
public:
    // Rows of one device column, from `top` to `bottom` (both inside; none when top >
    // bottom), counted from the device row of the step's start (ratio * a).
    struct Run {
        std::int32_t top, bottom;
    };
    // The tallest step learnt, in logical pixels; taller ones are left to the painter.
    static constexpr int kTallest = 8192;

    // The shapes of pixel ratio 2 or 3, shared by the whole program.
    static StepShapes &ForRatio(int ratio);

    explicit StepShapes(int ratio);
    StepShapes(const StepShapes &) = delete;
    StepShapes &operator=(const StepShapes &) = delete;

    int Ratio() const { return ratio_; }
    // Device columns a step may cover, from FirstColumn() past ratio * x.
    int FirstColumn() const { return -ratio_; }
    int Columns() const { return 4 * ratio_; }
    // Learns the heights of the steps of the trace y[0..n) not learnt yet. False when a
    // step is taller than kTallest or the painter covers more than one run in a column of
    // it: the trace is then left to the painter.
    bool Learn(const int *y, int n);
    // The Columns() runs of a step of height d, learnt before (Learn() returned true for
    // a trace with such a step).
    const Run *Of(int d) const {
        return runs_.get() + static_cast<std::size_t>(d + kTallest) * Columns();
    }
    // Heights learnt so far, usable or not (for tests).
    int Learnt() const;

private:
    enum State : std::uint8_t { kUnknown, kUsable, kUnusable };
    // Draws the heights (none learnt yet, sorted by size) in as few pictures as the
    // pictures' size allows, and takes their runs.
    void learnAll(const std::vector<int> &heights);
    // One picture's heights.
    void learnTogether(const int *heights, int count);

    int ratio_;
    // Per height d + kTallest; a height's runs are written before its state says usable.
    std::unique_ptr<std::atomic<std::uint8_t>[]> state_;
    std::unique_ptr<Run[]> runs_;
    std::mutex learning_;
    // The learning pictures' pixels, one byte each, while learning.
    std::vector<std::uint8_t> scratch_;
};

} // namespace canvas
