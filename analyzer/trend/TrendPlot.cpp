/*
 * Draws a read-back log as panes stacked one per series, all sharing one time axis. The visible
 * window is viewFrom to viewTo, in fractional rows, set by ShowAll, Zoom and Scroll. Each pixel
 * column asks that series' TrendPyramid for the rows beneath it, and draws a min to max band with
 * the average line on top. ReadoutAt gives one row's figures under a cursor position.
 */
#include "analyzer/trend/TrendPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace analyzer::trend {

namespace {

// Margins are in pixels at 96 dpi and scaled by PlotArea; the left one holds the value labels and
// the bottom one the time labels.
constexpr int kLeftMargin = 80;
constexpr int kRightMargin = 12;
constexpr int kTopMargin = 8;
constexpr int kBottomMargin = 40;
constexpr int kPaneGap = 8;
constexpr canvas::Color kGrid = canvas::RGB(220, 220, 220);
constexpr canvas::Color kAxis = canvas::RGB(90, 90, 90);

canvas::Color Lighter(canvas::Color c)
{
    // Moves each channel three quarters of the way to white: 200 becomes 200 + 55 x 3 / 4 = 241.
    const auto mix = [](int v) { return v + (255 - v) * 3 / 4; };
    return canvas::RGB(mix(canvas::RedOf(c)), mix(canvas::GreenOf(c)), mix(canvas::BlueOf(c)));
}

// A scale value with enough decimals to tell it from its neighbours `step` away.
std::string ValueText(double v, double step)
{
    // One decimal more than the step's leading digit needs. A step of 0.25 gives floor(-0.60) =
    // -1, so 2 decimals; a step of 25 gives 0.
    const int decimals = std::clamp(1 - static_cast<int>(std::floor(std::log10(step))), 0, 6);
    char buf[48];
    // Tiny values print as 0 so that no "-0.00" label appears.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::abs(v) < 1e-9 ? 0.0 : v);
    return buf;
}

// A step of the time axis whose labels stand at least `minSeconds` apart.
std::int64_t TimeStep(double minSeconds)
{
    static constexpr std::int64_t kSteps[] = {1,    2,    5,     10,    15,    30,    60,     120,    300,
                                              600,  900,  1800,  3600,  7200,  10800, 21600,  43200,  86400,
                                              172800, 604800, 2419200};
    for (std::int64_t s : kSteps)
        if (s >= minSeconds)
            return s;
    // Wider spacings fall back to the largest step.
    return kSteps[std::size(kSteps) - 1];
}

std::string TimeLabel(std::int64_t t, bool withDate, bool withSeconds)
{
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, withDate ? (withSeconds ? "%m-%d %H:%M:%S" : "%Y-%m-%d %H:%M")
                                            : (withSeconds ? "%H:%M:%S" : "%H:%M"),
                  &tm);
    return buf;
}

} // namespace

canvas::Color SeriesColor(std::size_t k)
{
    static constexpr canvas::Color kColors[] = {canvas::RGB(200, 40, 40), canvas::RGB(30, 110, 200),
                                                canvas::RGB(20, 140, 60),  canvas::RGB(190, 120, 0),
                                                canvas::RGB(130, 60, 170), canvas::RGB(0, 140, 150)};
    // Cycles through six colours, so series 6 shares series 0's colour.
    return kColors[k % std::size(kColors)];
}

TrendPlot::TrendPlot(const TrendLog& log) : log_(log)
{
    // One pyramid per series in the same order, so pyramids_[k] belongs to log_.series[k].
    for (const TrendSeries& s : log.series)
        pyramids_.emplace_back(s);
    ShowAll();
}

void TrendPlot::ShowAll()
{
    viewFrom = 0;
    // A width of at least 1 keeps Zoom, Scroll and Draw from dividing by zero on an empty log.
    viewTo = std::max<double>(1, static_cast<double>(log_.rows()));
}

void TrendPlot::Zoom(double factor, double anchor)
{
    const double rows = std::max<double>(1, static_cast<double>(log_.rows()));
    // A factor below 1 zooms in. The width stays between 10 rows (or fewer if the log is shorter)
    // and the whole log.
    double width = std::clamp((viewTo - viewFrom) * factor, std::min(10.0, rows), rows);
    // Keeps the anchor row at the same fraction of the view. View 0 to 100, anchor 25, factor 0.5:
    // share 0.25, width 50, new view 12.5 to 62.5.
    const double share = viewTo > viewFrom ? (anchor - viewFrom) / (viewTo - viewFrom) : 0.5;
    viewFrom = anchor - share * width;
    viewTo = viewFrom + width;
    Scroll(0);
}

void TrendPlot::Scroll(double rows)
{
    const double total = std::max<double>(1, static_cast<double>(log_.rows()));
    const double width = viewTo - viewFrom;
    // Keeps the width and pushes the view back inside the log. With total 100 and width 50, a
    // start of 92.5 is clamped to 50.
    viewFrom = std::clamp(viewFrom + rows, 0.0, std::max(0.0, total - width));
    viewTo = viewFrom + width;
}

canvas::Rect TrendPlot::PlotArea(const canvas::Rect& area, int dpi)
{
    const auto px = [dpi](int v) { return v * dpi / 96; };
    return {area.Left + px(kLeftMargin), area.Top + px(kTopMargin), area.Right - px(kRightMargin),
            area.Bottom - px(kBottomMargin)};
}

double TrendPlot::RowAt(const canvas::Rect& area, int x) const
{
    const canvas::Rect plot = PlotArea(area);
    // The 0.5 takes the middle of the pixel. With view 0 to 1000 over 500 columns, the first
    // column gives row 1.0.
    return viewFrom + (x - plot.Left + 0.5) * (viewTo - viewFrom) / std::max(1, plot.Width());
}

std::optional<TrendPlot::Readout> TrendPlot::ReadoutAt(const canvas::Rect& area, int x) const
{
    const canvas::Rect plot = PlotArea(area);
    if (x < plot.Left || x >= plot.Right || log_.rows() == 0)
        return std::nullopt;
    // Positions past the last row read the last row; a row with no line shows n 0 and NaN values
    // from its one-row query.
    const auto row = static_cast<std::size_t>(std::clamp(RowAt(area, x), 0.0, static_cast<double>(log_.rows() - 1)));
    Readout r{log_.StartOf(row), log_.count[row], {}};
    for (std::size_t k = 0; k < pyramids_.size(); ++k)
        r.values.emplace_back(log_.series[k].parameter.name, pyramids_[k].Query(row, row + 1));
    return r;
}

void TrendPlot::Draw(canvas::Canvas& c, const canvas::Rect& area) const
{
    c.setPenWidth(1);
    c.setPenStyle(canvas::PenStyle::Solid);
    c.setBrushColor(canvas::RGB(255, 255, 255));
    c.FillRect(area);
    const canvas::Rect plot = PlotArea(area, c.dpi());
    const auto px = [&c](int v) { return v * c.dpi() / 96; };
    if (plot.Width() < 10 || plot.Height() < 10)
        return;
    c.setFontSize(8);
    c.setFontStyle(canvas::FontStyle::Plain);
    c.setFontColor(kAxis);
    c.SetTransparentText();
    const int textHeight = -c.fontHeight();

    // At least one pane, so the heights below never divide by zero when no series is shown.
    const std::size_t panes = std::max<std::size_t>(1, log_.series.size());
    // Height left after the gaps, split evenly: 600 pixels, 3 panes and 8-pixel gaps give (600 -
    // 16) / 3 = 194.
    const int paneHeight = (plot.Height() - px(kPaneGap) * static_cast<int>(panes - 1)) / static_cast<int>(panes);
    const int columns = plot.Width();
    const double rowsPerColumn = (viewTo - viewFrom) / columns;
    // Rows touched by a column, at least one and capped at the log's end. With 2.5 rows per
    // column, column 1 covers rows 2 to 5. When zoomed in, neighbouring columns share a row.
    const auto columnRows = [&](int col) {
        const double a = viewFrom + col * rowsPerColumn, b = viewFrom + (col + 1) * rowsPerColumn;
        auto from = static_cast<std::size_t>(std::max(0.0, std::floor(a)));
        auto to = static_cast<std::size_t>(std::max(0.0, std::ceil(b)));
        to = std::min(std::max(to, from + 1), log_.rows());
        return std::pair{from, to};
    };

    // Time axis: vertical grid lines and labels.
    const double secondsPerPixel = rowsPerColumn * log_.interval;
    // Labels at least 130 pixels apart. A 60 s interval with 2 rows per column gives 120 s per
    // pixel, so at least 15600 s, which picks a 21600 s step.
    const std::int64_t step = TimeStep(secondsPerPixel * px(130));
    const double t0 = static_cast<double>(log_.first) + viewFrom * log_.interval;
    const double t1 = static_cast<double>(log_.first) + viewTo * log_.interval;
    const std::time_t probe = static_cast<std::time_t>(t0);
    std::tm tm{};
    localtime_r(&probe, &tm);
    const long offset = tm.tm_gmtoff;
    const bool withSeconds = step < 60;
    const bool withDate = step >= 3600 || (t1 - t0) > 86400;
    // Grid times are multiples of the step in local time, using the offset at the view's start, so
    // hourly labels fall on whole local hours.
    for (std::int64_t t = static_cast<std::int64_t>(std::ceil((t0 + offset) / step)) * step - offset; t <= t1; t += step) {
        const int x = plot.Left + static_cast<int>((t - t0) / secondsPerPixel);
        if (x < plot.Left || x >= plot.Right)
            continue;
        c.setPenColor(kGrid);
        c.MoveTo(x, plot.Top);
        c.LineTo(x, plot.Bottom);
        c.setPenColor(kAxis);
        c.MoveTo(x, plot.Bottom);
        c.LineTo(x, plot.Bottom + px(4));
        const std::string label = TimeLabel(t, withDate, withSeconds);
        c.TextOut(x - c.TextWidth(label) / 2, plot.Bottom + px(6), label);
    }

    // Filled once per pane and reused: first for the scale, then for the band and average line.
    std::vector<TrendPyramid::Span> spans(static_cast<std::size_t>(columns));
    for (std::size_t k = 0; k < log_.series.size(); ++k) {
        const TrendSeries& s = log_.series[k];
        const int top = plot.Top + static_cast<int>(k) * (paneHeight + px(kPaneGap));
        const int bottom = top + paneHeight;
        // The scale: what the visible columns span.
        double lo = INFINITY, hi = -INFINITY;
        for (int col = 0; col < columns; ++col) {
            const auto [from, to] = columnRows(col);
            spans[static_cast<std::size_t>(col)] =
                from < to ? pyramids_[k].Query(from, to) : TrendPyramid::Span{NAN, NAN, 0, 0};
            const auto& sp = spans[static_cast<std::size_t>(col)];
            if (!std::isnan(sp.min))
                lo = std::min<double>(lo, sp.min);
            if (!std::isnan(sp.max))
                hi = std::max<double>(hi, sp.max);
        }
        // No value in view leaves lo at +infinity, so the scale falls back to 0 to 1.
        if (!(lo <= hi))
            lo = 0, hi = 1;
        // A flat series is opened by 1 % of its size, or at least 0.001. A constant 230 gives
        // 228.85 to 231.15 before the 5 % padding.
        if (hi - lo < 1e-6 * std::max(1.0, std::abs(hi)))
            lo -= 0.5 * std::max(1e-3, std::abs(lo) * 0.01), hi += 0.5 * std::max(1e-3, std::abs(hi) * 0.01);
        const double pad = (hi - lo) * 0.05;
        lo -= pad, hi += pad;
        // Maps lo to the pane's bottom pixel row and hi to its top one.
        const auto yOf = [&](double v) { return bottom - 1 - static_cast<int>(std::lround((v - lo) / (hi - lo) * (paneHeight - 1))); };

        // Frame, value grid and labels.
        c.setPenColor(kAxis);
        c.setBrushStyle(canvas::BrushStyle::Clear);
        c.Rectangle(plot.Left - 1, top - 1, plot.Right + 1, bottom + 1);
        for (int i = 0; i <= 4; ++i) {
            const double v = lo + (hi - lo) * i / 4;
            const int y = yOf(v);
            // Only the three inner levels get grid lines, because the frame already draws the top
            // and bottom.
            if (i > 0 && i < 4) {
                c.setPenColor(kGrid);
                c.MoveTo(plot.Left, y);
                c.LineTo(plot.Right, y);
            }
            const std::string text = ValueText(v, (hi - lo) / 4);
            c.TextOut(plot.Left - px(6) - c.TextWidth(text), y - textHeight / 2, text);
        }

        // The band, then the average line over it, both broken where columns are empty:
        // a box per column and a trace per run of columns with values.
        c.setPenStyle(canvas::PenStyle::Clear);
        c.setBrushColor(Lighter(SeriesColor(k)));
        std::vector<int> trace;
        for (int col = 0; col < columns;) {
            if (spans[static_cast<std::size_t>(col)].n == 0) {
                ++col;
                continue;
            }
            int end = col;
            while (end < columns && spans[static_cast<std::size_t>(end)].n > 0)
                ++end;
            for (int i = col; i < end; ++i) {
                const auto& sp = spans[static_cast<std::size_t>(i)];
                // Each box runs from the max pixel down through the min pixel; the +1 includes the
                // min row.
                c.FillRect({plot.Left + i, yOf(sp.max), plot.Left + i + 1, yOf(sp.min) + 1});
            }
            trace.clear();
            for (int i = col; i < end; ++i) {
                const auto& sp = spans[static_cast<std::size_t>(i)];
                // The trace follows the average of the rows that have values: their sum divided by
                // their count.
                trace.push_back(yOf(sp.sum / sp.n));
            }
            c.setPenStyle(canvas::PenStyle::Solid);
            c.setPenColor(SeriesColor(k));
            c.setPenWidth(2);
            // A run of one column is drawn as a one-pixel stroke.
            if (trace.size() == 1) {
                c.MoveTo(plot.Left + col, trace[0]);
                c.LineTo(plot.Left + col + 1, trace[0]);
            } else {
                c.Trace(plot.Left + col, trace.data(), static_cast<int>(trace.size()));
            }
            c.setPenWidth(1);
            // The pen goes back to clear so the next run's boxes have no outline.
            c.setPenStyle(canvas::PenStyle::Clear);
            col = end;
        }
        c.setPenStyle(canvas::PenStyle::Solid);
        c.setBrushStyle(canvas::BrushStyle::Clear);

        // The pane's title over its data, on a white box.
        const std::string title = s.parameter.name + (s.parameter.unit.empty() ? "" : " [" + s.parameter.unit + "]");
        // The white brush is the box behind the title text; transparent text is restored
        // afterwards for the next pane's labels.
        c.setBrushColor(canvas::RGB(255, 255, 255));
        c.setFontColor(SeriesColor(k));
        c.setFontStyle(canvas::FontStyle::Bold);
        c.TextOut(plot.Left + px(6), top + px(3), title);
        c.setFontStyle(canvas::FontStyle::Plain);
        c.setFontColor(kAxis);
        c.SetTransparentText();
    }
}

} // namespace analyzer::trend
