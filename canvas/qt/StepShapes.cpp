#include "canvas/qt/StepShapes.h"

#include <QLineF>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cstdlib>

namespace canvas {

namespace {

// Where a step is drawn to learn it: this many logical pixels from its cell's left edge
// and from the picture's top and bottom, clear of the round ends.
constexpr int kMargin = 4;
// A cell of the learning picture, in logical pixels: the margins either side of the
// columns a step may cover.
constexpr int kCell = 2 * kMargin + 4;
// The most cells and the most bytes of one learning picture.
constexpr int kMostCells = 64;
constexpr std::size_t kMostBytes = std::size_t{4} << 20;

} // namespace

StepShapes &StepShapes::ForRatio(int ratio) {
    if (ratio == 3) {
        static StepShapes three(3);
        return three;
    }
    static StepShapes two(2);
    return two;
}

StepShapes::StepShapes(int ratio)
    : ratio_(ratio), state_(std::make_unique<std::atomic<std::uint8_t>[]>(2 * kTallest + 1)),
      runs_(std::make_unique_for_overwrite<Run[]>(static_cast<std::size_t>(2 * kTallest + 1) *
                                                  Columns())) {}

int StepShapes::Learnt() const {
    int learnt = 0;
    for (int i = 0; i < 2 * kTallest + 1; ++i)
        learnt += state_[i].load(std::memory_order_acquire) != kUnknown;
    return learnt;
}

bool StepShapes::Learn(const int *y, int n) {
    std::vector<int> missing;
    for (int i = 1; i < n; ++i) {
        const long long d = static_cast<long long>(y[i]) - y[i - 1];
        if (d < -kTallest || d > kTallest)
            return false;
        const auto state = state_[d + kTallest].load(std::memory_order_acquire);
        if (state == kUnusable)
            return false;
        if (state == kUnknown)
            missing.push_back(static_cast<int>(d));
    }
    if (missing.empty())
        return true;
    {
        const std::lock_guard lock(learning_);
        // Smallest first, so that one picture holds heights of about the same size.
        std::sort(missing.begin(), missing.end(), [](int a, int b) {
            return std::abs(a) != std::abs(b) ? std::abs(a) < std::abs(b) : a < b;
        });
        missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
        // Another thread may have learnt some meanwhile.
        std::vector<int> unknown;
        for (const int d : missing)
            if (state_[d + kTallest].load(std::memory_order_relaxed) == kUnknown)
                unknown.push_back(d);
        learnAll(unknown);
    }
    return std::none_of(missing.begin(), missing.end(), [&](int d) {
        return state_[d + kTallest].load(std::memory_order_acquire) == kUnusable;
    });
}

void StepShapes::learnAll(const std::vector<int> &heights) {
    const std::size_t cellBytes = static_cast<std::size_t>(kCell) * ratio_;
    for (std::size_t first = 0; first < heights.size();) {
        std::size_t count = 1;
        while (first + count < heights.size() && count < kMostCells &&
               (count + 1) * cellBytes * (std::abs(heights[first + count]) + 2 * kMargin) *
                       ratio_ <=
                   kMostBytes)
            ++count;
        learnTogether(heights.data() + first, static_cast<int>(count));
        first += count;
    }
    scratch_ = {};
}

void StepShapes::learnTogether(const int *heights, int count) {
    // Each step drawn alone on black in a cell of its own by the painter as the canvas
    // draws it: a solid pen two pixels wide with round ends, from pixel centre to pixel
    // centre.
    const int r = ratio_;
    int tallest = 0;
    for (int i = 0; i < count; ++i)
        tallest = std::max(tallest, std::abs(heights[i]));
    const auto startRow = [&](int d) { return d >= 0 ? kMargin : kMargin - d; };
    // A row of cells is a multiple of four bytes, as a picture's rows must be.
    const int width = count * kCell * r, height = (tallest + 2 * kMargin) * r;
    scratch_.assign(static_cast<std::size_t>(width) * height, 0);
    QImage scratch(scratch_.data(), width, height, width, QImage::Format_Grayscale8);
    scratch.setDevicePixelRatio(r);
    {
        QPainter painter(&scratch);
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(Qt::white);
        pen.setWidth(2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        for (int i = 0; i < count; ++i) {
            const int x = i * kCell + kMargin;
            const int a = startRow(heights[i]);
            painter.drawLine(QLineF(x + 0.5, a + 0.5, x + 1.5, a + heights[i] + 0.5));
        }
    }
    // The runs of rows in every device column, read row after row.
    struct Column {
        int runs = 0, top = 0, bottom = 0;
    };
    std::vector<Column> columns(width);
    for (int row = 0; row < height; ++row) {
        const uchar *line = scratch_.data() + static_cast<std::size_t>(row) * width;
        for (int column = 0; column < width; ++column) {
            if (line[column] == 0)
                continue;
            Column &c = columns[column];
            if (c.runs == 0 || c.bottom != row - 1) {
                ++c.runs;
                c.top = row;
            }
            c.bottom = row;
        }
    }
    for (int i = 0; i < count; ++i) {
        const int d = heights[i];
        const Column *cell = columns.data() + i * kCell * r;
        // Ink outside the columns held, or a second run in a column: not a shape this
        // class can hold.
        bool usable = true;
        for (int c = 0; c < kCell * r; ++c) {
            const int offset = c - kMargin * r;
            const bool inside = offset >= FirstColumn() && offset < FirstColumn() + Columns();
            if (cell[c].runs > 1 || (cell[c].runs == 1 && !inside))
                usable = false;
        }
        if (usable) {
            Run *runs = runs_.get() + static_cast<std::size_t>(d + kTallest) * Columns();
            const int origin = startRow(d) * r;
            for (int k = 0; k < Columns(); ++k) {
                const Column &c = cell[kMargin * r + FirstColumn() + k];
                runs[k] = c.runs ? Run{c.top - origin, c.bottom - origin} : Run{1, 0};
            }
        }
        state_[d + kTallest].store(usable ? kUsable : kUnusable, std::memory_order_release);
    }
}

} // namespace canvas
