#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analyzer/trend/TrendFile.h"
#include "analyzer/trend/TrendLog.h"
#include "analyzer/trend/TrendLogger.h"
#include "analyzer/trend/TrendPlot.h"
#include "canvas/Canvas.h"
#include "toolkit/Controls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/EventLoop.h"
#include "toolkit/Timer.h"

namespace analyzer {

// The Trend page: logs every accepted measurement into a trend log file (the same
// logger and file as the log command) and shows a log as the trend plot, with zoom,
// scroll and a readout of the interval under the mouse.
class TrendPage {
public:
    // continuous / stopMeasure: the Measure page's buttons; Start clicks the first when
    // continuous measurement is not running.
    TrendPage(toolkit::EventLoop& loop, toolkit::Dialogs& dialogs, toolkit::Button& continuous,
              toolkit::Button& stopMeasure);
    ~TrendPage();

    // The interval lengths of the interval list, in seconds.
    static const std::vector<int>& IntervalSeconds();
    // The parameters the check boxes offer, as the log's header names them.
    static const std::vector<std::string>& OfferedParameters();

    toolkit::ComboBox IntervalList{"TrendInterval"};
    toolkit::Button FileButton{"TrendFile"}, StartButton{"TrendStart"}, StopButton{"TrendStop"},
        OpenButton{"TrendOpen"}, ZoomInButton{"TrendZoomIn"}, ZoomOutButton{"TrendZoomOut"};
    toolkit::Label FileLabel{"TrendFileName"}, ReadoutLabel{"TrendReadout"};
    std::vector<std::unique_ptr<toolkit::CheckBox>> ParameterBoxes;
    // Scroll position in rows of the log (max: rows - rows shown).
    toolkit::ScrollBar ScrollBar{"TrendScroll"};
    // Closes intervals while logging.
    toolkit::Timer Tick;

    // Seconds since 1970 now (the system clock unless a test says otherwise).
    std::function<double()> UnixNow;
    // Asks the window to draw the plot again.
    std::function<void()> Repaint;
    // Told of every interval the log closes (the publisher's hook).
    std::function<void(const trend::TrendInterval&, const trend::ParameterSet&, int intervalSeconds)> IntervalClosed;

    // The hook of every accepted measurement.
    void MeasurementAccepted(const protocol::SamplingDataType& data);

    bool logging() const { return logger_ != nullptr; }
    const std::string& path() const { return path_; }
    const trend::TrendLog* log() const { return log_.get(); }
    trend::TrendPlot* plot() { return plot_.get(); }

    // The plot in `area` of the canvas; the cursor line at column cursorX when set.
    void Draw(canvas::Canvas& canvas, const canvas::Rect& area) const;
    // Mouse over the plot: the readout follows column x (nothing: the mouse left).
    void MouseAt(const canvas::Rect& area, std::optional<int> x);
    // Wheel steps (> 0 in) about column x; drags of dx pixels.
    void Wheel(const canvas::Rect& area, int steps, int x);
    void Drag(const canvas::Rect& area, int dx);

private:
    void chooseFile();
    void start();
    void stop();
    void open();
    void advance();
    void flush();
    // Reads the log again; keepView: the view stays (or follows the log as it grows).
    void reload(bool keepView = true);
    // Adds the intervals closed since the last flush to the log shown, as the file now
    // holds them, without reading the file again (a week of 1-s lines is half a
    // gigabyte). False when the log shown is not this one, so it must be read.
    bool appendClosed();
    // Plots the log shown anew after it changed (it had rowsBefore rows); with keepView
    // the view stays where it was, or follows the log's end when it reached it.
    void replot(double rowsBefore, bool keepView);
    void zoom(double factor);
    void updateControls();
    void updateScrollBar();
    void updateReadout();
    std::vector<std::string> wanted() const;

    toolkit::EventLoop& loop_;
    toolkit::Dialogs& dialogs_;
    toolkit::Button& continuous_;
    toolkit::Button& stopMeasure_;
    std::string path_;
    std::unique_ptr<trend::ParameterSet> set_;
    std::unique_ptr<trend::TrendFileWriter> writer_;
    std::unique_ptr<trend::TrendLogger> logger_;
    // Intervals closed but not yet shown: start, count, and min, avg, max of every
    // parameter of the set.
    struct ClosedInterval {
        std::int64_t start;
        int count;
        std::vector<trend::ParameterStatistics> statistics;
    };
    std::vector<ClosedInterval> closed_;
    std::unique_ptr<trend::TrendLog> log_;
    std::unique_ptr<trend::TrendPlot> plot_;
    canvas::Rect lastArea_{};
    std::optional<int> cursorX_;
    bool syncingScroll_ = false;
};

} // namespace analyzer
