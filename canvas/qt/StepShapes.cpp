#include "canvas/qt/StepShapes.h"

#include <QLineF>
#include <QPainter>
#include <QPen>
#include <cstdlib>

namespace canvas {

namespace {

constexpr std::int32_t kUnknown = -1;
constexpr std::int32_t kUnusable = -2;
// Where the step is drawn to learn it: this many logical pixels from the scratch
// picture's left and top edges, clear of the round ends.
constexpr int kMargin = 4;

} // namespace

StepShapes::StepShapes(int ratio) : ratio_(ratio) {}

const StepShapes::Run* StepShapes::Of(int d)
{
    if (d < -kTallest || d > kTallest)
        return nullptr;
    if (where_.empty())
        where_.assign(2 * kTallest + 1, kUnknown);
    std::int32_t& at = where_[d + kTallest];
    if (at == kUnknown)
        at = Learn(d) ? static_cast<std::int32_t>(runs_.size()) - Columns() : kUnusable;
    return at == kUnusable ? nullptr : runs_.data() + at;
}

bool StepShapes::Learn(int d)
{
    // The step drawn alone on black by the painter as the canvas draws it: a solid pen two
    // pixels wide with round ends, from pixel centre to pixel centre.
    const int r = ratio_;
    const int x = kMargin;
    const int a = d >= 0 ? kMargin : kMargin - d;
    QImage scratch(2 * kMargin * r + Columns(), (std::abs(d) + 2 * kMargin) * r, QImage::Format_Grayscale8);
    scratch.setDevicePixelRatio(r);
    scratch.fill(0);
    {
        QPainter painter(&scratch);
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(Qt::white);
        pen.setWidth(2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawLine(QLineF(x + 0.5, a + 0.5, x + 1.5, a + d + 0.5));
    }
    std::vector<Run> runs;
    for (int column = 0; column < scratch.width(); ++column) {
        const int c = column - x * r;
        const bool inside = c >= FirstColumn() && c < FirstColumn() + Columns();
        Run run{1, 0};
        bool previous = false;
        for (int row = 0; row < scratch.height(); ++row) {
            const bool on = scratch.constScanLine(row)[column] != 0;
            if (on && !previous) {
                // A second run in a column, or ink outside the columns held: not a shape
                // this class can hold.
                if (!inside || run.top <= run.bottom)
                    return false;
                run.top = row - a * r;
            }
            if (on)
                run.bottom = row - a * r;
            previous = on;
        }
        if (inside)
            runs.push_back(run);
    }
    runs_.insert(runs_.end(), runs.begin(), runs.end());
    return true;
}

} // namespace canvas
