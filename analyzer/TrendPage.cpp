/*
 * Logs accepted measurements into a trend file and shows a trend log as a zoomable, scrollable
 * plot. start opens the writer and a logger whose callback queues each closed interval to the
 * writer and copies its statistics into closed_. Every measurement and timer tick advances the
 * logger and then flushes. A flush that wrote lines either appends closed_ to the shown log in
 * memory or reads the whole file again, and replot keeps or follows the view. set_, writer_ and
 * logger_ are created and released together, and flush relies on that.
 */
#include "analyzer/TrendPage.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ctime>

#include "files/Extension.h"

namespace analyzer {

namespace {

// The tick calls advance, so intervals close on time even when no measurement arrives.
constexpr int kTickMs = 200;
const char* const kFilter = "Trend log (*.csv)|*.csv";
// Each wheel step scales the view width by this factor: 2 steps in give 0.64 of the width, 1 step
// out gives 1.25.
constexpr double kWheelStep = 0.8;
// Paired index for index with IntervalSeconds; both lists have eight entries.
const char* const kIntervalTexts[] = {"1 s", "5 s", "10 s", "30 s", "1 min", "5 min", "15 min", "1 h"};

// The local offset from UTC in seconds at that instant, from tm_gmtoff, e.g. 3600 at UTC+1. start
// takes it once per logging session.
int UtcOffsetAt(double unixSeconds)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<int>(tm.tm_gmtoff);
}

// NaN shows as "-". Other values get four significant digits, e.g. 230.456 gives "230.5".
std::string Number(float v)
{
    if (std::isnan(v))
        return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", static_cast<double>(v));
    return buf;
}

} // namespace

const std::vector<int>& TrendPage::IntervalSeconds()
{
    // The item index of IntervalList selects from here, so the order must match kIntervalTexts.
    static const std::vector<int> seconds{1, 5, 10, 30, 60, 300, 900, 3600};
    return seconds;
}

const std::vector<std::string>& TrendPage::OfferedParameters()
{
    static const std::vector<std::string> names{"U1", "U2", "U3", "I1", "I2", "I3", "P1", "P2", "P3", "f", "P"};
    return names;
}

TrendPage::TrendPage(toolkit::EventLoop& loop, toolkit::Dialogs& dialogs, toolkit::Button& continuous,
                     toolkit::Button& stopMeasure)
    : Tick(loop, kTickMs, false), loop_(loop), dialogs_(dialogs), continuous_(continuous), stopMeasure_(stopMeasure)
{
    // Seconds since the epoch with a fractional part.
    UnixNow = [] {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    };
    IntervalList.setItems(std::vector<std::string>(std::begin(kIntervalTexts), std::end(kIntervalTexts)));
    IntervalList.setItemIndex(0);
    FileButton.setCaption("File...");
    StartButton.setCaption("Start");
    StopButton.setCaption("Stop");
    OpenButton.setCaption("Open");
    ZoomInButton.setCaption("+");
    ZoomOutButton.setCaption("-");
    // U1, I1 and P start checked. Any click reads the log again with only the checked parameters.
    for (const std::string& name : OfferedParameters()) {
        auto box = std::make_unique<toolkit::CheckBox>("Trend" + name);
        box->setCaption(name);
        box->setChecked(name == "U1" || name == "I1" || name == "P");
        box->OnClick = [this] { reload(); };
        ParameterBoxes.push_back(std::move(box));
    }
    FileButton.OnClick = [this] { chooseFile(); };
    StartButton.OnClick = [this] { start(); };
    StopButton.OnClick = [this] { stop(); };
    OpenButton.OnClick = [this] { open(); };
    ZoomInButton.OnClick = [this] { zoom(0.5); };
    ZoomOutButton.OnClick = [this] { zoom(2.0); };
    // syncingScroll_ is set while updateScrollBar moves the bar itself. The view scrolls by the
    // difference between the bar's position and its current start row.
    ScrollBar.OnChange = [this] {
        if (syncingScroll_ || !plot_)
            return;
        plot_->Scroll(ScrollBar.position() - plot_->viewFrom);
        updateReadout();
        if (Repaint)
            Repaint();
    };
    Tick.OnTimer = [this] { advance(); };
    updateControls();
}

TrendPage::~TrendPage() = default;

std::vector<std::string> TrendPage::wanted() const
{
    std::vector<std::string> names;
    for (const auto& box : ParameterBoxes)
        if (box->checked())
            names.push_back(box->caption());
    return names;
}

void TrendPage::chooseFile()
{
    // A chosen file that already holds lines is resumed by start after its last interval, through
    // lastStart.
    const auto chosen = dialogs_.saveFile("", files::DialogFilter(kFilter), "trend.csv");
    if (!chosen)
        return;
    path_ = *chosen;
    FileLabel.setCaption(path_);
    updateControls();
}

void TrendPage::start()
{
    // Does nothing without a file or while already logging.
    if (path_.empty() || logger_)
        return;
    auto set = std::make_unique<trend::MainParameters>();
    auto writer = std::make_unique<trend::TrendFileWriter>();
    std::string error;
    // On failure nothing is assigned yet, so the page stays idle.
    if (!writer->Open(path_, trend::HeaderLine(set->parameters()), error)) {
        dialogs_.error(error);
        return;
    }
    const double now = UnixNow();
    // With no item selected the index is -1, which counts as the first interval, 1 s.
    const int seconds = IntervalSeconds().at(static_cast<std::size_t>(std::max(0, IntervalList.itemIndex())));
    set_ = std::move(set);
    writer_ = std::move(writer);
    closed_.clear();
    // Runs inside the logger's Add, Advance and Finish. The writer only queues the interval until
    // the next flush, while closed_ keeps its statistics for appendClosed.
    logger_ = std::make_unique<trend::TrendLogger>(*set_, seconds, UtcOffsetAt(now),
                                                   [this, seconds](const trend::TrendInterval& i) {
                                                       writer_->Queue(i);
                                                       closed_.push_back({i.start, i.count, *i.statistics});
                                                       if (IntervalClosed)
                                                           IntervalClosed(i, *set_, seconds);
                                                   });
    // A resumed file: intervals up to its last line are skipped, so none is written twice.
    if (writer_->lastStart())
        logger_->SkipThrough(*writer_->lastStart());
    logger_->Advance(now);
    flush();
    Tick.setEnabled(true);
    // Measures continuously unless it already does.
    if (!stopMeasure_.enabled() && continuous_.enabled())
        continuous_.click();
    updateControls();
    reload();
}

void TrendPage::stop()
{
    if (!logger_)
        return;
    Tick.setEnabled(false);
    // Closes the intervals up to now; Finish then closes the open one, so the last partial
    // interval is written too.
    logger_->Advance(UnixNow());
    logger_->Finish();
    // The plot already holds every line: flush adds the last ones as it writes them.
    flush();
    // A failed flush has already released the writer, logger and set and shown the error.
    if (!writer_)
        return; // flush failed and said why
    std::string error;
    const bool synced = writer_->Sync(error);
    logger_.reset();
    writer_.reset();
    set_.reset();
    updateControls();
    if (!synced)
        dialogs_.error(error);
}

void TrendPage::open()
{
    const auto chosen = dialogs_.openFile("", files::DialogFilter(kFilter), "");
    if (!chosen)
        return;
    path_ = *chosen;
    FileLabel.setCaption(path_);
    // A newly opened file is shown whole instead of keeping the previous file's view.
    reload(false);
    updateControls();
}

void TrendPage::MeasurementAccepted(const protocol::SamplingDataType& data)
{
    if (!logger_)
        return;
    logger_->Add(data, UnixNow());
    flush();
}

void TrendPage::advance()
{
    if (!logger_)
        return;
    logger_->Advance(UnixNow());
    flush();
}

// Expects writer_ to be set, which holds whenever logger_ is. On failure logging stops and
// everything is released.
void TrendPage::flush()
{
    const int before = writer_->linesWritten();
    std::string error;
    if (!writer_->Flush(error)) {
        Tick.setEnabled(false);
        logger_.reset();
        writer_.reset();
        set_.reset();
        updateControls();
        dialogs_.error(error);
        return;
    }
    // When the closed intervals cannot be appended, the file is read again; it already holds them,
    // so clearing closed_ afterwards loses nothing.
    if (writer_->linesWritten() != before && !appendClosed())
        reload();
    closed_.clear();
}

bool TrendPage::appendClosed()
{
    // Declines when nothing is shown, the shown log has another interval length, or it has no
    // rows.
    if (!log_ || !set_ || !logger_ || log_->interval != logger_->intervalSeconds() || log_->rows() == 0)
        return false;
    // Where each series of the log shown sits in the logged set.
    const auto& parameters = set_->parameters();
    // index[s] is the position of series s in the logged set. A series the set lacks means the
    // shown log is another file.
    std::vector<std::size_t> index;
    for (const auto& series : log_->series) {
        std::size_t k = 0;
        while (k < parameters.size() && parameters[k].name != series.parameter.name)
            ++k;
        if (k == parameters.size())
            return false;
        index.push_back(k);
    }
    trend::TrendLog* log = log_.get();
    // Example: with first 1000 and interval 60, a start of 1120 is on the grid and 1130 is not.
    for (const ClosedInterval& c : closed_)
        if ((c.start - log->first) % log->interval != 0)
            return false; // off the grid of the log shown: read the file
    const double rowsBefore = static_cast<double>(log->rows());
    constexpr float kGap = std::numeric_limits<float>::quiet_NaN();
    for (const ClosedInterval& c : closed_) {
        // next is the start of the row after the last one. With next 1060, interval 60 and c.start
        // 1180, rows 1060 and 1120 are gaps with count 0, and row 1180 gets the values.
        const std::int64_t next = log->StartOf(log->rows());
        if (c.start < next)
            continue; // already shown (a resumed log's last line)
        // Rows the file has no line for are gaps, as reading the file would give them.
        for (std::int64_t t = next; t <= c.start; t += log->interval) {
            const bool here = t == c.start;
            log->count.push_back(here ? c.count : 0);
            for (std::size_t s = 0; s < log->series.size(); ++s) {
                const trend::ParameterStatistics& v = c.statistics[index[s]];
                // Values only where the interval had measurements and this parameter had samples;
                // otherwise NaN.
                const bool value = here && c.count > 0 && v.n > 0;
                log->series[s].min.push_back(value ? v.min : kGap);
                log->series[s].avg.push_back(value ? v.avg : kGap);
                log->series[s].max.push_back(value ? v.max : kGap);
            }
        }
    }
    // Passing the row count from before the append lets a view that reached the old end follow the
    // new one.
    replot(rowsBefore, true);
    return true;
}

void TrendPage::reload(bool keepView)
{
    if (path_.empty())
        return;
    auto log = std::make_unique<trend::TrendLog>();
    std::string error;
    // Reads only the checked parameters.
    if (!trend::ReadTrendLog(path_, wanted(), *log, error)) {
        // A log just started has no line yet: nothing to show.
        plot_.reset();
        log_.reset();
        if (!logger_)
            dialogs_.error(error);
        updateScrollBar();
        updateReadout();
        if (Repaint)
            Repaint();
        return;
    }
    // 0 when nothing was shown, so a new plot counts as showing everything.
    const double rowsBefore = log_ ? static_cast<double>(log_->rows()) : 0;
    log_ = std::move(log);
    replot(rowsBefore, keepView);
}

void TrendPage::replot(double rowsBefore, bool keepView)
{
    const bool had = keepView && plot_;
    // The 1e-9 tolerance absorbs rounding in view bounds. Example: with 100 old rows, a view of
    // 0..100 grows with the log.
    const bool showingAll = !had || (plot_->viewFrom <= 0 && plot_->viewTo >= rowsBefore - 1e-9);
    // Example: with 100 old rows, a view of 80..100 becomes 90..110 at 110 rows, keeping its width
    // of 20. A view of 20..50 stays put.
    const bool atEnd = had && plot_->viewTo >= rowsBefore - 1e-9;
    const double from = had ? plot_->viewFrom : 0, to = had ? plot_->viewTo : 0;
    auto plot = std::make_unique<trend::TrendPlot>(*log_);
    plot->ShowAll();
    // A view of the whole log grows with it, one that reached its end follows it,
    // any other stays where it was.
    if (showingAll) {
    } else if (!atEnd) {
        plot->viewFrom = from;
        plot->viewTo = to;
        plot->Scroll(0);
    } else {
        const double width = to - from;
        plot->viewTo = static_cast<double>(log_->rows());
        plot->viewFrom = plot->viewTo - width;
        plot->Scroll(0);
    }
    plot_ = std::move(plot);
    updateScrollBar();
    updateReadout();
    if (Repaint)
        Repaint();
}

void TrendPage::zoom(double factor)
{
    if (!plot_)
        return;
    // Zooms about the middle of the view: 0.5 halves the width of rows shown, 2 doubles it.
    plot_->Zoom(factor, (plot_->viewFrom + plot_->viewTo) / 2);
    updateScrollBar();
    updateReadout();
    if (Repaint)
        Repaint();
}

void TrendPage::Wheel(const canvas::Rect& area, int steps, int x)
{
    // Kept so updateReadout can map the cursor column to a row later.
    lastArea_ = area;
    if (!plot_ || steps == 0)
        return;
    // Positive steps zoom in about the row under the mouse: 3 steps give 0.8^3 = 0.512 of the
    // width.
    plot_->Zoom(std::pow(kWheelStep, steps), plot_->RowAt(area, x));
    updateScrollBar();
    updateReadout();
    if (Repaint)
        Repaint();
}

void TrendPage::Drag(const canvas::Rect& area, int dx)
{
    lastArea_ = area;
    const canvas::Rect plotArea = trend::TrendPlot::PlotArea(area);
    if (!plot_ || plotArea.Width() <= 0)
        return;
    // Pixels to rows: a 100 px drag over a 400 px plot showing 40 rows scrolls 10 rows earlier, so
    // the plot moves with the mouse.
    plot_->Scroll(-dx * (plot_->viewTo - plot_->viewFrom) / plotArea.Width());
    updateScrollBar();
    updateReadout();
    if (Repaint)
        Repaint();
}

void TrendPage::MouseAt(const canvas::Rect& area, std::optional<int> x)
{
    lastArea_ = area;
    cursorX_ = x;
    updateReadout();
    if (Repaint)
        Repaint();
}

void TrendPage::Draw(canvas::Canvas& canvas, const canvas::Rect& area) const
{
    if (!plot_) {
        canvas.setBrushColor(canvas::RGB(255, 255, 255));
        canvas.FillRect(area);
        return;
    }
    plot_->Draw(canvas, area);
    const canvas::Rect plotArea = trend::TrendPlot::PlotArea(area);
    // The cursor line is drawn only inside the plot area's columns.
    if (cursorX_ && *cursorX_ >= plotArea.Left && *cursorX_ < plotArea.Right) {
        canvas.setPenColor(canvas::RGB(0, 0, 0));
        canvas.setPenWidth(1);
        canvas.setPenStyle(canvas::PenStyle::Dot);
        canvas.MoveTo(*cursorX_, plotArea.Top);
        canvas.LineTo(*cursorX_, plotArea.Bottom);
        canvas.setPenStyle(canvas::PenStyle::Solid);
    }
}

void TrendPage::updateReadout()
{
    std::optional<trend::TrendPlot::Readout> r;
    if (plot_ && cursorX_)
        r = plot_->ReadoutAt(lastArea_, *cursorX_);
    if (!r) {
        ReadoutLabel.setCaption("");
        return;
    }
    // "2026-12-13 08:37:00+01:00": the date and time as the log writes them, easier to read.
    std::string time = trend::IsoTime(r->start);
    // Replaces the 'T' between date and time with a space.
    if (time.size() > 10 && time[10] == 'T')
        time[10] = ' ';
    std::string text = time + "   n " + std::to_string(r->count);
    for (const auto& [name, span] : r->values) {
        // The average is sum over n; with no samples it is NaN and shows as "-".
        const float avg = span.n > 0 ? static_cast<float>(span.sum / span.n) : NAN;
        text += "   " + name + " " + Number(span.min) + " / " + Number(avg) + " / " + Number(span.max);
    }
    ReadoutLabel.setCaption(text);
}

void TrendPage::updateScrollBar()
{
    syncingScroll_ = true;
    if (plot_ && log_) {
        // Rows outside the view: 500 rows with 100 shown give a range of 0..400, and the bar is
        // disabled when all rows fit.
        const int hidden = static_cast<int>(std::lround(log_->rows() - (plot_->viewTo - plot_->viewFrom)));
        ScrollBar.setRange(0, std::max(0, hidden));
        ScrollBar.setPosition(static_cast<int>(std::lround(plot_->viewFrom)));
        ScrollBar.setEnabled(hidden > 0);
    } else {
        ScrollBar.setRange(0, 0);
        ScrollBar.setEnabled(false);
    }
    syncingScroll_ = false;
}

void TrendPage::updateControls()
{
    // The file and interval cannot change while logging, and Start needs a file.
    const bool on = logger_ != nullptr;
    IntervalList.setEnabled(!on);
    FileButton.setEnabled(!on);
    OpenButton.setEnabled(!on);
    StartButton.setEnabled(!on && !path_.empty());
    StopButton.setEnabled(on);
}

} // namespace analyzer
