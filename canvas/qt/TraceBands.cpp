#include "canvas/qt/TraceBands.h"

#include <algorithm>
#include <functional>

#include "canvas/qt/StepShapes.h"

namespace canvas {

void TraceBands::Add(int x0, const int* y, int n, QRgb color)
{
    traces_.push_back({x0, n, color, rows_.size()});
    rows_.insert(rows_.end(), y, y + n);
}

namespace {

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

void TraceBands::SetInto(QImage& picture, const StepShapes* shapes)
{
    if (shapes)
        setInto<true>(picture, shapes);
    else
        setInto<false>(picture, nullptr);
}

template <bool Shaped>
void TraceBands::setInto(QImage& picture, const StepShapes* shapes)
{
    const int w = picture.width(), h = picture.height();
    uchar* const bits = picture.bits();
    const qsizetype bytesPerLine = picture.bytesPerLine();
    const auto set = [&](int x, int first, int last, QRgb color) {
        uchar* p = bits + first * bytesPerLine + x * qsizetype{sizeof(QRgb)};
        for (int row = first; row <= last; ++row, p += bytesPerLine)
            *reinterpret_cast<QRgb*>(p) = color;
    };
    // Sets rows first..last of column x (inside the picture) where no later trace has set
    // them, then takes the run in among those covered.
    const auto cover = [&](int x, int first, int last, QRgb color) {
        auto it = std::lower_bound(covered_.begin(), covered_.end(), first,
                                   [](const Run& r, int row) { return r.last + 1 < row; });
        const auto merged = it;
        int row = first;
        Run joined{first, last};
        for (; it != covered_.end() && it->first <= last + 1; ++it) {
            if (it->first > row)
                set(x, row, it->first - 1, color);
            row = std::max(row, it->last + 1);
            joined.first = std::min(joined.first, it->first);
            joined.last = std::max(joined.last, it->last);
        }
        if (row <= last)
            set(x, row, last, color);
        covered_.insert(covered_.erase(merged, it), joined);
    };
    // The device columns a trace reaches: its points' columns at one device pixel per
    // logical pixel, those its steps' shapes reach above that.
    const int r = Shaped ? shapes->Ratio() : 1;
    const int before = Shaped ? -shapes->FirstColumn() : 0;
    const int after = Shaped ? shapes->FirstColumn() + shapes->Columns() - 1 - r : 0;
    const auto firstColumn = [&](const Trace& t) { return r * t.x0 - before; };
    const auto lastColumn = [&](const Trace& t) { return r * (t.x0 + t.n - 1) + after; };
    // Column by column, so that the rows of one column stay in the cache for the next:
    // the traces that reach into the column, the last drawn first.
    starts_.clear();
    for (std::size_t t = 0; t < traces_.size(); ++t)
        if (std::max(firstColumn(traces_[t]), 0) <= std::min(lastColumn(traces_[t]), w - 1))
            starts_.push_back(t);
    std::stable_sort(starts_.begin(), starts_.end(),
                     [&](std::size_t a, std::size_t b) { return traces_[a].x0 < traces_[b].x0; });
    active_.clear();
    auto next = starts_.begin();
    const int left = starts_.empty() ? 0 : std::max(firstColumn(traces_[starts_.front()]), 0);
    for (int x = left; x < w && (next != starts_.end() || !active_.empty()); ++x) {
        active_.erase(std::remove_if(active_.begin(), active_.end(),
                                     [&](std::size_t t) { return lastColumn(traces_[t]) < x; }),
                      active_.end());
        for (; next != starts_.end() && firstColumn(traces_[*next]) <= x; ++next)
            active_.insert(std::lower_bound(active_.begin(), active_.end(), *next, std::greater<>()), *next);
        covered_.clear();
        for (const std::size_t t : active_) {
            const Trace& trace = traces_[t];
            const int* y = rows_.data() + trace.first;
            if constexpr (Shaped) {
                // The steps whose shapes reach into this column, each one run of rows.
                const int u = x - r * trace.x0;
                const int from = std::max(FloorDiv(u - after - 1, r), 0);
                const int to = std::min(FloorDiv(u + before, r), trace.n - 2);
                for (int j = from; j <= to; ++j) {
                    const StepShapes::Run& run = shapes->Of(y[j + 1] - y[j])[u - r * j + before];
                    const int first = std::max(r * y[j] + run.top, 0);
                    const int last = std::min(r * y[j] + run.bottom, h - 1);
                    if (first <= last)
                        cover(x, first, last, trace.color);
                }
            } else {
                const int j = x - trace.x0;
                const auto [low, high] =
                    std::minmax_element(y + std::max(j - 1, 0), y + std::min(j + 1, trace.n - 1) + 1);
                // Far-off rows are held as they are: one more row below may not overflow.
                const int first = std::max(*low, 0);
                const int last = *high >= h - 1 ? h - 1 : *high + 1;
                if (first <= last)
                    cover(x, first, last, trace.color);
            }
        }
    }
    traces_.clear();
    rows_.clear();
}

} // namespace canvas
