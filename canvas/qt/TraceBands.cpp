#include "canvas/qt/TraceBands.h"

#include <algorithm>
#include <functional>

namespace canvas {

void TraceBands::Add(int x0, const int* y, int n, QRgb color)
{
    traces_.push_back({x0, n, color, rows_.size()});
    rows_.insert(rows_.end(), y, y + n);
}

void TraceBands::SetInto(QImage& picture)
{
    const int w = picture.width(), h = picture.height();
    uchar* const bits = picture.bits();
    const qsizetype bytesPerLine = picture.bytesPerLine();
    const auto set = [&](int x, int first, int last, QRgb color) {
        uchar* p = bits + first * bytesPerLine + x * qsizetype{sizeof(QRgb)};
        for (int row = first; row <= last; ++row, p += bytesPerLine)
            *reinterpret_cast<QRgb*>(p) = color;
    };
    // Column by column, so that the rows of one column stay in the cache for the next:
    // the traces that reach into the column, the last drawn first.
    starts_.clear();
    for (std::size_t t = 0; t < traces_.size(); ++t)
        if (std::max(traces_[t].x0, 0) <= std::min(traces_[t].x0 + traces_[t].n - 1, w - 1))
            starts_.push_back(t);
    std::stable_sort(starts_.begin(), starts_.end(),
                     [&](std::size_t a, std::size_t b) { return traces_[a].x0 < traces_[b].x0; });
    active_.clear();
    auto next = starts_.begin();
    const int left = starts_.empty() ? 0 : std::max(traces_[starts_.front()].x0, 0);
    for (int x = left; x < w && (next != starts_.end() || !active_.empty()); ++x) {
        active_.erase(std::remove_if(active_.begin(), active_.end(),
                                     [&](std::size_t t) { return traces_[t].x0 + traces_[t].n <= x; }),
                      active_.end());
        for (; next != starts_.end() && traces_[*next].x0 <= x; ++next)
            active_.insert(std::lower_bound(active_.begin(), active_.end(), *next, std::greater<>()), *next);
        covered_.clear();
        for (const std::size_t t : active_) {
            const Trace& trace = traces_[t];
            const int* y = rows_.data() + trace.first;
            const int j = x - trace.x0;
            const auto [low, high] = std::minmax_element(y + std::max(j - 1, 0), y + std::min(j + 1, trace.n - 1) + 1);
            // Far-off rows are held as they are: one more row below may not overflow.
            const int first = std::max(*low, 0);
            const int last = *high >= h - 1 ? h - 1 : *high + 1;
            if (first > last)
                continue;
            // Set the rows between the runs already covered, then take the run in.
            auto it = std::lower_bound(covered_.begin(), covered_.end(), first,
                                       [](const Run& r, int row) { return r.last + 1 < row; });
            const auto merged = it;
            int row = first;
            Run joined{first, last};
            for (; it != covered_.end() && it->first <= last + 1; ++it) {
                if (it->first > row)
                    set(x, row, it->first - 1, trace.color);
                row = std::max(row, it->last + 1);
                joined.first = std::min(joined.first, it->first);
                joined.last = std::max(joined.last, it->last);
            }
            if (row <= last)
                set(x, row, last, trace.color);
            covered_.insert(covered_.erase(merged, it), joined);
        }
    }
    traces_.clear();
    rows_.clear();
}

} // namespace canvas
