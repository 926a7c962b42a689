#pragma once
#include <QImage>
#include <QLineF>
#include <QPen>
#include <cstdint>
#include <memory>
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
// What the painter covers depends on the segment's shape and, through the rounding of its
// floating-point coordinates, on the binary magnitude of the coordinates around its ends;
// a shape is learnt at its first position and reused wherever those magnitudes are the
// same. Segments along an axis (where a wide pen's round ends pass exactly through
// neighbouring pixel centres), long segments, and segments near the picture's edges are
// left to the painter.
class SegmentStamps {
public:
    // For an off-screen picture of `size` device pixels at a whole-number pixel ratio.
    SegmentStamps(QSize size, double devicePixelRatio);
    ~SegmentStamps();
    SegmentStamps(const SegmentStamps &) = delete;
    SegmentStamps &operator=(const SegmentStamps &) = delete;

    // Whether stamps can stand in for the painter at this pixel ratio.
    static bool Usable(double devicePixelRatio);

    // Writes the segment from pixel `from` to pixel `to` (logical pixels), which the painter
    // draws as `line` with `pen` (solid; how the line's ends sit on the pixels follows
    // from the pen's width alone), in `color` into `pixels`, an RGB32 picture of the size
    // given at construction that no painter is drawing on. False, with nothing written,
    // when the segment is left to the painter.
    bool Stamp(QImage &pixels, Point from, Point to, const QLineF &line, const QPen &pen,
               QRgb color);

    // Shapes learnt so far (for tests and benchmarks).
    std::size_t Learnt() const { return shapes_.size(); }

private:
    struct Span {
        std::int16_t row, left, right; // device pixels from the start pixel; right exclusive
    };
    struct Shape {
        std::uint32_t first, count; // into spans_
    };
    const Shape *Learn(std::uint64_t key, Point from, Point to, const QLineF &line,
                       const QPen &pen);

    QSize size_;
    int ratio_;
    // Where shapes are drawn by the painter to learn their pixels: a copy of the picture's
    // geometry, made on first use.
    QImage scratch_;
    std::unique_ptr<QPainter> scratchPainter_;
    std::unordered_map<std::uint64_t, Shape> shapes_;
    std::vector<Span> spans_;
};

} // namespace canvas
