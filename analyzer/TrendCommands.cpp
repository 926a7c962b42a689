/*
 * Runs the render and report commands over the trend logs written by the log command. Both share
 * one parser that fills TrendOptions, read the CSV into a TrendLog with ReadTrendLog, and hand the
 * drawing to TrendPlot. Render draws one picture through a RenderBackend and saves it as a PNG.
 * Report writes a summary table and then plot pages through a ReportBackend's PDF job.
 * NamesTrendLog decides from the arguments alone whether a CSV log is named, and both commands
 * return 2 on bad arguments, 1 when reading or writing fails, and 0 after printing a one-line
 * result.
 */
#include "analyzer/TrendCommands.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "analyzer/trend/TrendFile.h"
#include "analyzer/trend/TrendLog.h"
#include "analyzer/trend/TrendPlot.h"
#include "toolkit/CommandArguments.h"
#include "toolkit/NumberText.h"

namespace analyzer {

using namespace trend;

const char* const kTrendRenderUsage =
    "usage: power-analyzer render FILE.csv --out FILE.png [--size WxH] [--parameters LIST]\n"
    "                             [--from TIME] [--to TIME]\n"
    "Draws the trend plot of a log written by power-analyzer log: one pane per parameter,\n"
    "the average as a line in the band of minimum and maximum, gaps where no measurement\n"
    "came.\n"
    "  --out FILE.png     the picture to write\n"
    "  --size WxH         picture size in pixels (default 1600x900)\n"
    "  --parameters LIST  parameters by their column names, comma-separated (default\n"
    "                     U1,I1,P,f)\n"
    "  --from, --to TIME  the span shown, ISO 8601 (2026-12-13T14:00, with or without an\n"
    "                     offset; default the whole log)\n";

const char* const kTrendReportUsage =
    "usage: power-analyzer report FILE.csv --out FILE.pdf [--parameters LIST] [--landscape]\n"
    "                             [--page-size A4|Letter]\n"
    "Prints the trend report of a log written by power-analyzer log into a PDF: a summary\n"
    "page (period, intervals, gaps, every parameter's minimum, average and maximum with the\n"
    "times of minimum and maximum), then the plots, four parameters a page (default all).\n";

namespace {

const std::vector<std::string> kDefaultParameters = {"U1", "I1", "P", "f"};

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t at = 0;
    // Splits on commas and drops empty items: "U1,,P," gives U1 and P. An empty text gives no
    // items, which Parse refuses. The <= lets the last item be taken when there is no trailing
    // comma.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        if (comma > at)
            items.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return items;
}

struct TrendOptions {
    std::string file, out;
    int width = 1600, height = 900;
    std::vector<std::string> parameters;
    std::optional<std::int64_t> from, to;
    bool landscape = false;
    files::PaperSize size = files::PaperSize::A4;
};

bool Parse(const std::vector<std::string>& args, bool report, TrendOptions& o, std::string& problem)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only the running command's own options are treated as options here. The other command's
        // options, such as --size under report, fall through to TakeInputFile.
        const bool takesValue = a == "--out" || a == "--parameters" || (!report && (a == "--size" || a == "--from" || a == "--to")) ||
                                (report && a == "--page-size");
        if (takesValue && !toolkit::HasOptionValue(args, i, problem))
            return false;
        if (a == "--out") {
            o.out = args[++i];
        } else if (a == "--parameters") {
            o.parameters = SplitList(args[++i]);
            if (o.parameters.empty()) {
                problem = "--parameters needs a list of parameter names";
                return false;
            }
        } else if (!report && a == "--size") {
            if (!toolkit::ParsePictureSize(args[++i], o.width, o.height)) {
                problem = "--size needs WIDTHxHEIGHT, " + std::to_string(toolkit::kMinPictureSide) + " to " +
                          std::to_string(toolkit::kMaxPictureSide) + " each, not \"" + args[i] + "\"";
                return false;
            }
        } else if (!report && (a == "--from" || a == "--to")) {
            const auto t = ParseIsoTime(args[++i]);
            if (!t) {
                problem = a + " needs a time such as 2026-12-13T14:00, not \"" + args[i] + "\"";
                return false;
            }
            (a == "--from" ? o.from : o.to) = *t;
        } else if (report && a == "--landscape") {
            o.landscape = true;
        } else if (report && a == "--page-size") {
            const std::string& v = args[++i];
            if (v == "A4" || v == "a4")
                o.size = files::PaperSize::A4;
            else if (v == "Letter" || v == "letter")
                o.size = files::PaperSize::Letter;
            else {
                problem = "--page-size needs A4 or Letter, not \"" + v + "\"";
                return false;
            }
        } else if (!toolkit::TakeInputFile(a, o.file, "trend log", problem)) {
            return false;
        }
    }
    // Checked after the loop so options can come in any order. --from equal to --to is refused as
    // well.
    if (o.out.empty())
        problem = report ? "--out FILE.pdf is required" : "--out FILE.png is required";
    else if (o.from && o.to && *o.from >= *o.to)
        problem = "--from must come before --to";
    return problem.empty();
}

std::string Number(double v)
{
    // NaN prints as "-". Other values get six significant digits, so 230.12345 prints as 230.123.
    if (std::isnan(v))
        return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// "2026-12-13 14:05:00": the local time of an interval in the summary table (the
// period above it gives the offset).
std::string TableTime(std::int64_t t)
{
    std::string iso = IsoTime(t);
    // Index 10 is the T between date and time; the first 19 characters keep the seconds and drop
    // the offset.
    iso[10] = ' ';
    return iso.substr(0, 19);
}

// Overall statistics of one series: extremes with the start of their interval.
struct Overall {
    // NaN until the first interval with a measurement is seen.
    float min = NAN, max = NAN;
    std::int64_t minAt = 0, maxAt = 0;
    double sum = 0;
    long long n = 0;
};

Overall OverallOf(const TrendLog& log, const TrendSeries& s)
{
    Overall o;
    for (std::size_t r = 0; r < log.rows(); ++r) {
        // Intervals whose average is NaN are skipped for all four statistics.
        if (std::isnan(s.avg[r]))
            continue;
        // The comparison is strict, so equal minima keep the earliest interval's start; maxima
        // work the same way.
        if (std::isnan(o.min) || s.min[r] < o.min)
            o.min = s.min[r], o.minAt = log.StartOf(r);
        if (std::isnan(o.max) || s.max[r] > o.max)
            o.max = s.max[r], o.maxAt = log.StartOf(r);
        // The overall average weighs each interval by its measurements.
        o.sum += static_cast<double>(s.avg[r]) * log.count[r];
        // For example, averages of 10 over 2 measurements and 20 over 1 give sum 40 and n 3, so
        // the overall average is 13.33.
        o.n += log.count[r];
    }
    return o;
}

} // namespace

bool NamesTrendLog(const std::vector<std::string>& args)
{
    // These options take a value, and the value is skipped so it is not mistaken for the log.
    static const std::vector<std::string> kValued = {"--out", "--size", "--parameters", "--from", "--to",
                                                     "--page-size", "--project", "--organization",
                                                     "--operator", "--date", "--start", "--zoom", "--page"};
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::find(kValued.begin(), kValued.end(), args[i]) != kValued.end()) {
            ++i;
            continue;
        }
        const std::string& a = args[i];
        // Any other option is skipped, but a lone "-" counts as an argument.
        if (a.size() > 1 && a[0] == '-')
            continue;
        // The first argument that is not an option decides. It must end in .csv or .CSV with a
        // name before the suffix: "a.csv" counts, ".csv" does not.
        return a.size() > 4 && (a.compare(a.size() - 4, 4, ".csv") == 0 || a.compare(a.size() - 4, 4, ".CSV") == 0);
    }
    return false;
}

int RunTrendRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const RenderBackend& backend)
{
    TrendOptions o;
    std::string problem;
    if (!Parse(args, false, o, problem)) {
        err << "power-analyzer render: " << problem << "\n" << kTrendRenderUsage;
        return 2;
    }
    TrendLog log;
    // render falls back to U1, I1, P and f when no list is given.
    if (!ReadTrendLog(o.file, o.parameters.empty() ? kDefaultParameters : o.parameters, log, problem)) {
        err << "power-analyzer render: " << problem << "\n";
        return 1;
    }
    TrendPlot plot(log);
    // Turns a time into a fractional row: with first 1000 and interval 60, t 1150 gives row 2.5.
    const auto rowOf = [&log](std::int64_t t) { return static_cast<double>(t - log.first) / log.interval; };
    if (o.from)
        plot.viewFrom = std::max(0.0, rowOf(*o.from));
    if (o.to)
        plot.viewTo = std::min(plot.viewTo, rowOf(*o.to));
    // A view less than one interval wide is an error, for example when both times lie before the
    // log starts.
    if (plot.viewTo - plot.viewFrom < 1) {
        err << "power-analyzer render: the log has no interval between --from and --to\n";
        return 1;
    }
    auto picture = backend.makeSurface(o.width, o.height);
    plot.Draw(*picture, {0, 0, o.width, o.height});
    if (!backend.savePng(*picture, o.out)) {
        err << "power-analyzer render: cannot write the picture \"" << o.out << "\"\n";
        return 1;
    }
    out << o.out << ": " << log.rows() << " intervals from " << IsoTime(log.first) << "\n";
    return 0;
}

int RunTrendReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const ReportBackend& backend)
{
    TrendOptions o;
    std::string problem;
    if (!Parse(args, true, o, problem)) {
        err << "power-analyzer report: " << problem << "\n" << kTrendReportUsage;
        return 2;
    }
    TrendLog log;
    // Unlike render, report passes the list as it was given, even when it is empty.
    if (!ReadTrendLog(o.file, o.parameters, log, problem)) {
        err << "power-analyzer report: " << problem << "\n";
        return 1;
    }
    // Opening for writing creates or truncates the file, so an unwritable path is reported with
    // the system's reason before the PDF job starts.
    if (std::FILE* f = std::fopen(o.out.c_str(), "wb")) {
        std::fclose(f);
    } else {
        err << "power-analyzer report: Cannot create \"" << o.out << "\": " << std::strerror(errno) << "\n";
        return 1;
    }
    auto job = backend.makePdfJob(o.out, o.size);
    job->SetTitle("Trend Report");
    job->SetOrientation(o.landscape ? canvas::Orientation::Landscape : canvas::Orientation::Portrait);
    if (!job->BeginDoc()) {
        err << "power-analyzer report: cannot print into \"" << o.out << "\"\n";
        return 1;
    }
    canvas::Canvas& c = job->PageCanvas();
    const int w = job->PageWidth(), h = job->PageHeight();
    // The margin is one twelfth of the page width: a width of 1200 gives 100.
    const int margin = w / 12;
    // Scales a length given in 96-dpi pixels to the canvas: at 300 dpi, px(70) is 218.
    const auto px = [&c](int v) { return v * c.dpi() / 96; };

    // The summary page.
    std::size_t gaps = 0;
    long long measurements = 0;
    // An interval with a count of 0 is counted as a gap.
    for (int n : log.count)
        gaps += n == 0, measurements += n;
    int y = margin;
    c.setBrushStyle(canvas::BrushStyle::Clear);
    c.SetTransparentText();
    c.setFontColor(0);
    c.setFontSize(16);
    c.setFontStyle(canvas::FontStyle::Bold);
    c.TextOut(margin, y, "Trend Report");
    y += -c.fontHeight() * 2;
    c.setFontSize(9);
    c.setFontStyle(canvas::FontStyle::Plain);
    const int line = -c.fontHeight() * 3 / 2;
    // The period ends at the end of the last interval, that is its start plus one interval. An
    // empty log shows "-".
    const std::string period = log.rows() ? IsoTime(log.first) + " to " + IsoTime(log.StartOf(log.rows() - 1) + log.interval) : "-";
    for (const std::string& text :
         {"Log: " + o.file, "Period: " + period, "Interval: " + std::to_string(log.interval) + " s",
          "Intervals: " + std::to_string(log.rows()) + " (" + std::to_string(gaps) + " without measurements)",
          "Measurements: " + std::to_string(measurements)}) {
        c.TextOut(margin, y, text);
        y += line;
    }
    y += line;
    // Column starts for the name, minimum, its time, average and maximum. The maximum's time goes
    // at px(520) and is written separately.
    const int columns[] = {margin, margin + px(70), margin + px(170), margin + px(320), margin + px(420)};
    const char* heads[] = {"Parameter", "Minimum", "at", "Average", "Maximum"};
    c.setFontStyle(canvas::FontStyle::Bold);
    for (int k = 0; k < 5; ++k)
        c.TextOut(columns[k], y, heads[k]);
    c.TextOut(margin + px(520), y, "at");
    c.setFontStyle(canvas::FontStyle::Plain);
    y += line;
    for (const TrendSeries& s : log.series) {
        // A new page starts when the next row would fall below the bottom margin; the header row
        // is not repeated there.
        if (y > h - margin) {
            job->NewPage();
            y = margin;
        }
        const Overall v = OverallOf(log, s);
        const std::string unit = s.parameter.unit.empty() ? "" : " " + s.parameter.unit;
        c.TextOut(columns[0], y, s.parameter.name);
        c.TextOut(columns[1], y, Number(v.min) + unit);
        c.TextOut(columns[2], y, v.n ? TableTime(v.minAt) : "-");
        // A series with no measurements gets a NaN average, which prints as "-".
        c.TextOut(columns[3], y, Number(v.n ? v.sum / static_cast<double>(v.n) : NAN) + unit);
        c.TextOut(columns[4], y, Number(v.max) + unit);
        c.TextOut(margin + px(520), y, v.n ? TableTime(v.maxAt) : "-");
        y += line;
    }

    // The plots, four parameters a page.
    for (std::size_t first = 0; first < log.series.size(); first += 4) {
        // Each plot page gets its own TrendLog with the whole time axis and counts, but at most
        // four series. Ten series give plot pages with 4, 4 and 2.
        TrendLog page;
        page.interval = log.interval;
        page.first = log.first;
        page.count = log.count;
        for (std::size_t k = first; k < std::min(first + 4, log.series.size()); ++k)
            page.series.push_back(log.series[k]);
        job->NewPage();
        TrendPlot plot(page);
        // The plot fills the page inside half a margin on each side.
        plot.Draw(job->PageCanvas(), {margin / 2, margin / 2, w - margin / 2, h - margin / 2});
    }
    job->EndDoc();
    out << o.out << ": " << job->PageNumber() << " pages\n";
    return 0;
}

} // namespace analyzer
