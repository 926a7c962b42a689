#include "canvas/qt/SegmentStamps.h"

#include <QPainter>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace canvas {

namespace {

// Longer segments are rare (a trace is made of short steps) and would fill the store.
constexpr int kLongest = 255;
constexpr int kWidest = 31;
// The store is emptied when it holds this many spans (6 bytes each).
constexpr std::size_t kMostSpans = std::size_t{1} << 20;

} // namespace

SegmentStamps &SegmentStamps::ForRatio(int ratio) {
    static SegmentStamps one(1), two(2), three(3), four(4);
    switch (ratio) {
    case 2:
        return two;
    case 3:
        return three;
    case 4:
        return four;
    default:
        return one;
    }
}

SegmentStamps::SegmentStamps(int ratio) : ratio_(ratio) {}

SegmentStamps::~SegmentStamps() = default;

std::size_t SegmentStamps::Learnt() const {
    const std::lock_guard lock(mutex_);
    return shapes_.size();
}

bool SegmentStamps::Usable(double devicePixelRatio) {
    return devicePixelRatio >= 1 && devicePixelRatio <= 4 &&
           devicePixelRatio == std::floor(devicePixelRatio);
}

void SegmentStamps::Stamp(QImage &pixels, const std::vector<Segment> &segments, const QPen &pen,
                          QRgb color, std::vector<QLineF> &painted) {
    const std::lock_guard lock(mutex_);
    const int width = pen.width();
    uchar *bits = pixels.bits();
    const qsizetype bytesPerLine = pixels.bytesPerLine();
    for (const Segment &segment : segments) {
        const auto [from, to, line] = segment;
        const int dx = to.X - from.X;
        const int dy = to.Y - from.Y;
        if (width < 1 || width > kWidest || dx == 0 || dy == 0 || std::abs(dx) > kLongest ||
            std::abs(dy) > kLongest) {
            painted.push_back(line);
            continue;
        }
        // The box around both ends that holds every pixel the stroke may cover, in device
        // pixels; it must lie inside the picture, where a shape is learnt whole.
        const int pad = width + 2;
        const int left = (std::min(from.X, to.X) - pad) * ratio_;
        const int top = (std::min(from.Y, to.Y) - pad) * ratio_;
        const int right = (std::max(from.X, to.X) + pad + 1) * ratio_;
        const int bottom = (std::max(from.Y, to.Y) + pad + 1) * ratio_;
        if (left < 0 || top < 0 || right > pixels.width() || bottom > pixels.height()) {
            painted.push_back(line);
            continue;
        }
        // The shape, and the binary magnitudes of the coordinates around each end.
        std::uint64_t key = static_cast<std::uint64_t>(width);
        key = key << 9 | static_cast<std::uint64_t>(dx + 256);
        key = key << 9 | static_cast<std::uint64_t>(dy + 256);
        for (const Point end : {from, to})
            for (const int v : {(end.X - pad) * ratio_, (end.X + pad + 1) * ratio_,
                                (end.Y - pad) * ratio_, (end.Y + pad + 1) * ratio_})
                key =
                    key << 5 | static_cast<std::uint64_t>(std::bit_width(static_cast<unsigned>(v)));

        const Shape *shape = nullptr;
        if (const auto found = shapes_.find(key); found != shapes_.end())
            shape = &found->second;
        else
            shape = Learn(key, segment, pen);

        const int x0 = from.X * ratio_;
        const int y0 = from.Y * ratio_;
        for (std::uint32_t i = shape->first; i < shape->first + shape->count; ++i) {
            const Span &span = spans_[i];
            auto *row = reinterpret_cast<QRgb *>(bits + (y0 + span.row) * bytesPerLine);
            std::fill(row + x0 + span.left, row + x0 + span.right, color);
        }
    }
}

void SegmentStamps::ScratchReaching(int right, int bottom) {
    if (scratchPainter_ && right <= scratch_.width() && bottom <= scratch_.height())
        return;
    // Grown in steps, so that a few larger pictures do not make it again and again.
    const auto step = [](int n) { return (n + 511) / 512 * 512; };
    const QSize size(step(std::max(right, scratch_.width())),
                     step(std::max(bottom, scratch_.height())));
    scratchPainter_.reset();
    // One byte a pixel: which pixels the painter covers does not depend on the format.
    scratch_ = QImage(size, QImage::Format_Grayscale8);
    scratch_.setDevicePixelRatio(ratio_);
    scratchPainter_ = std::make_unique<QPainter>(&scratch_);
    scratchPainter_->setRenderHint(QPainter::Antialiasing, false);
}

const SegmentStamps::Shape *SegmentStamps::Learn(std::uint64_t key, const Segment &segment,
                                                 const QPen &pen) {
    if (spans_.size() > kMostSpans) {
        shapes_.clear();
        spans_.clear();
    }
    const auto [from, to, line] = segment;
    // Drawn where it lies in the picture, on black, exactly as the picture's painter would.
    const int pad = pen.width() + 2;
    const QRect box(std::min(from.X, to.X) - pad, std::min(from.Y, to.Y) - pad,
                    std::abs(to.X - from.X) + 2 * pad + 1, std::abs(to.Y - from.Y) + 2 * pad + 1);
    ScratchReaching((box.left() + box.width()) * ratio_, (box.top() + box.height()) * ratio_);
    scratchPainter_->fillRect(box, Qt::black);
    QPen white = pen;
    white.setColor(Qt::white);
    scratchPainter_->setPen(white);
    scratchPainter_->drawLine(line);

    Shape shape{static_cast<std::uint32_t>(spans_.size()), 0};
    const int x0 = from.X * ratio_;
    const int y0 = from.Y * ratio_;
    const int left = box.left() * ratio_;
    const int right = (box.left() + box.width()) * ratio_;
    for (int y = box.top() * ratio_; y < (box.top() + box.height()) * ratio_; ++y) {
        const uchar *row = scratch_.constScanLine(y);
        for (int x = left; x < right;) {
            while (x < right && row[x] == 0)
                ++x;
            if (x == right)
                break;
            const int start = x;
            while (x < right && row[x] != 0)
                ++x;
            spans_.push_back({static_cast<std::int16_t>(y - y0),
                              static_cast<std::int16_t>(start - x0),
                              static_cast<std::int16_t>(x - x0)});
        }
    }
    shape.count = static_cast<std::uint32_t>(spans_.size()) - shape.first;
    return &shapes_.emplace(key, shape).first->second;
}

} // namespace canvas
