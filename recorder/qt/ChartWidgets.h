#pragma once
#include <array>
#include <string>

#include "recorder/chart/ChartControl.h"

class QWidget;
class QToolBar;

namespace recorder::qt {

// The Record or Open Record page: the " Record Wave " group box with the chart panel
// (pen images, chart, right-hand panel, scroll bar, range button) above the
// " Parameters " group box with the twelve channel strips and the date and time readout.
// The chart's surfaces are made for the screen's size and pixel ratio; `penDir` holds
// PenData.
QWidget* BuildChartPage(TChart& chart, std::array<toolkit::Label, kChannels>& names, const std::string& penDir);

// The chart's toolbar buttons: newer, older, step down, step up.
void AddChartButtons(QToolBar* bar, TChart& chart);

} // namespace recorder::qt
