#pragma once
#include <QImage>
#include <QLineF>
#include <QPen>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "canvas/Canvas.h"

class QPainter;

namespace canvas {

// The pixels the painter covers when it strokes one segment with a solid pen (no
// anti-aliasing), learnt once per segment shape and from then on written straight into the
// picture. A trace of hundreds of short segments then costs a few span writes per segment
// instead of a stroke each, with the same pixels.
//
// What the painter covers depends on the pen's width, the pixel ratio, the segment's shape
// and, through the rounding of its floating-point coordinates, on the binary magnitude of
// the coordinates around its ends, not on the picture it lies in: a shape is learnt at its
// first position and reused wherever those magnitudes are the same, on every surface of the
// same pixel ratio. ForRatio() gives the one set of shapes the program's off-screen
// surfaces share, so that a new surface (a page shown, a window resized) draws with the
// shapes learnt before. Segments along an axis (where a wide pen's round ends pass exactly
// through neighbouring pixel centres), long segments, and segments near the picture's
// edges are left to the painter.
//
// Safe to use from several threads: one call of Stamp() at a time.
class SegmentStamps {
public:
    // A segment from pixel `from` to pixel `to` (logical pixels), which the painter draws
    // as `line` (how the line's ends sit on the pixels follows from the pen's width alone).
    struct Segment {
        Point from, to;
        QLineF line;
    };

    // Whether stamps can stand in for the painter at this pixel ratio.
    static bool Usable(double devicePixelRatio);
    // The shapes of a usable pixel ratio, shared by the whole program.
    static SegmentStamps &ForRatio(int ratio);

    explicit SegmentStamps(int ratio);
    ~SegmentStamps();
    SegmentStamps(const SegmentStamps &) = delete;
    SegmentStamps &operator=(const SegmentStamps &) = delete;

    // Writes the segments drawn with `pen` (solid) in `color` into `pixels`, an RGB32
    // picture of this pixel ratio that no painter is drawing on, where it can; the lines
    // of the others, left to the painter, are appended to `painted`.
    void Stamp(QImage &pixels, const std::vector<Segment> &segments, const QPen &pen, QRgb color,
               std::vector<QLineF> &painted);

    // Shapes learnt so far (for tests and benchmarks).
    std::size_t Learnt() const;

private:
    struct Span {
        std::int16_t row, left, right; // device pixels from the start pixel; right exclusive
    };
    struct Shape {
        std::uint32_t first, count; // into spans_
    };
    const Shape *Learn(std::uint64_t key, const Segment &segment, const QPen &pen);
    // Makes the scratch picture reach at least `right` x `bottom` device pixels.
    void ScratchReaching(int right, int bottom);

    int ratio_;
    mutable std::mutex mutex_;
    // Where shapes are drawn by the painter to learn their pixels, at the place they lie
    // in the picture: grown to the largest picture seen. Only the pixels around each
    // shape are written, so most of a large scratch picture never takes memory.
    QImage scratch_;
    std::unique_ptr<QPainter> scratchPainter_;
    std::unordered_map<std::uint64_t, Shape> shapes_;
    std::vector<Span> spans_;
};

} // namespace canvas
