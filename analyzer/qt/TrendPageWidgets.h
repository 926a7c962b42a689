#pragma once

class QHBoxLayout;
class QWidget;

namespace analyzer {
class TrendPage;
}

namespace analyzer::qt {

// The Trend page's ribbon row: interval list, file, start, stop and open.
void BuildTrendRibbon(QWidget* parent, QHBoxLayout* row, TrendPage& page);
// The Trend frame: parameter boxes, the plot with wheel zoom, drag scroll and the
// cursor readout, the scroll bar and the zoom buttons.
void BuildTrendFrame(QWidget* frame, TrendPage& page);

} // namespace analyzer::qt
