/*
 * Reads trend logs back, for display and for rebuilding column files. ReadTrendLog opens the log,
 * checks its header and picks the wanted parameters. It takes the rows from a matching column file
 * or else parses the text with ParseLines; either source goes through Grid onto a regular time
 * grid, with NaN where an interval has no line. ScanTrendLog hands every parsed line to a
 * callback, which is how TrendColumnsWriter rebuilds its file. TrendPyramid stacks levels of
 * pairwise sums, minima and maxima over a series, so Query covers any range in a logarithmic
 * number of steps.
 */
#include "analyzer/trend/TrendLog.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <limits>

#include "analyzer/trend/TrendColumns.h"
#include "analyzer/trend/TrendFile.h"

namespace analyzer::trend {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// There is always at least one cell: "a,,b" gives "a", "" and "b", and an empty line gives one
// empty cell.
std::vector<std::string_view> Cells(std::string_view line)
{
    std::vector<std::string_view> cells;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = line.find(',', at);
        cells.push_back(line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos)
            return cells;
        at = comma + 1;
    }
}

// Empty or unreadable text gives NaN, since from_chars leaves `v` alone on failure; a readable
// prefix such as "1.5x" gives 1.5.
float Number(std::string_view text)
{
    float v = kNaN;
    if (!text.empty())
        std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// "U1 min [V]" -> name "U1", kind "min", unit "V".
bool SplitColumn(std::string_view column, TrendParameter& p, std::string& kind)
{
    std::string_view rest = column;
    std::string unit;
    if (!rest.empty() && rest.back() == ']') {
        const std::size_t open = rest.rfind(" [");
        if (open == std::string_view::npos)
            return false;
        // The unit runs from after " [" to before the closing "]", which is size − open − 3
        // characters.
        unit = std::string(rest.substr(open + 2, rest.size() - open - 3));
        rest = rest.substr(0, open);
    }
    const std::size_t space = rest.rfind(' ');
    if (space == std::string_view::npos)
        return false;
    p = {std::string(rest.substr(0, space)), unit};
    kind = std::string(rest.substr(space + 1));
    return true;
}

// The form the log writes, "2026-03-01T11:00:00+01:00", read without the C library's
// calendar (a week of lines holds 604800 of them); anything else goes the long way.
std::optional<std::int64_t> LineTime(std::string_view t)
{
    // Checks only that the n characters from `at` are digits; the length test runs first, so
    // indices stay inside `t`.
    const auto digits = [&t](std::size_t at, std::size_t n, int& v) {
        v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            v = v * 10 + (t[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, s, oh, om;
    if (t.size() != 25 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' ||
        (t[19] != '+' && t[19] != '-') || t[22] != ':' || !digits(0, 4, y) || !digits(5, 2, mo) || !digits(8, 2, d) ||
        !digits(11, 2, h) || !digits(14, 2, mi) || !digits(17, 2, s) || !digits(20, 2, oh) || !digits(23, 2, om) ||
        mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return ParseIsoTime(std::string(t));
    // Days since 1970-01-01 of a civil date (proleptic Gregorian).
    const int yy = y - (mo <= 2);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
    // An offset of +01:00 subtracts 3600 s to reach UTC.
    const int offset = (t[19] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    return days * 86400 + h * 3600 + mi * 60 + s - offset;
}

} // namespace

namespace {

// Reads a file in blocks; a line is handed out once its LF has come.
class LineReader {
public:
    // Keeps the unread tail of the buffer and reads 4 MiB blocks after it. A returned view stays
    // valid only until the next call. A final line without LF is never handed out, like the torn
    // line Open cuts away.
    explicit LineReader(std::FILE* file) : file_(file) {}
    bool Next(std::string_view& line)
    {
        for (;;) {
            const std::size_t lf = buffer_.find('\n', used_);
            if (lf != std::string::npos) {
                line = std::string_view(buffer_).substr(used_, lf - used_);
                used_ = lf + 1;
                return true;
            }
            if (eof_)
                return false;
            // The consumed prefix is dropped first, so the buffer holds at most one partial line
            // plus a block.
            buffer_.erase(0, used_);
            used_ = 0;
            const std::size_t had = buffer_.size();
            buffer_.resize(had + kBlock);
            const std::size_t got = std::fread(buffer_.data() + had, 1, kBlock, file_);
            buffer_.resize(had + got);
            // A short read, which also happens on a read error, is taken as the end of the file.
            eof_ = got < kBlock;
        }
    }

private:
    static constexpr std::size_t kBlock = 1 << 22;
    std::FILE* file_;
    std::string buffer_;
    std::size_t used_ = 0;
    bool eof_ = false;
};

struct LogHeader {
    std::string text;                    // the first line, without its LF
    std::vector<TrendParameter> parameters;
};

bool ReadHeader(LineReader& reader, const std::string& path, LogHeader& header, std::string& error)
{
    std::string_view line;
    if (!reader.Next(line)) {
        error = path + " is not a trend log (no header line)";
        return false;
    }
    header.text = std::string(line);
    const std::vector<std::string_view> cells = Cells(line);
    // Five cells is the least: start, count and one parameter's three columns; the rest must come
    // in threes.
    if (cells.size() < 5 || cells[0] != "start" || cells[1] != "count" || (cells.size() - 2) % 3 != 0) {
        error = path + " is not a trend log (its first line is not start,count,... min,avg,max)";
        return false;
    }
    for (std::size_t c = 2; c < cells.size(); c += 3) {
        TrendParameter p, pa, pm;
        std::string kind, ka, km;
        // Each triple must share one name with the kinds min, avg and max in that order; the unit
        // is taken from the minimum's column.
        if (!SplitColumn(cells[c], p, kind) || kind != "min" || !SplitColumn(cells[c + 1], pa, ka) || ka != "avg" ||
            !SplitColumn(cells[c + 2], pm, km) || km != "max" || pa.name != p.name || pm.name != p.name) {
            error = path + " is not a trend log (column " + std::to_string(c + 1) + " is not a minimum)";
            return false;
        }
        header.parameters.push_back(p);
    }
    return true;
}

// Parses the lines after the header, handing each one's start, count and the values of
// the parameters `keep` (indices in file order, ascending; three values each) to onLine.
template <class OnLine>
bool ParseLines(LineReader& reader, const std::string& path, const LogHeader& header,
                const std::vector<std::size_t>& keep, OnLine&& onLine, std::string& error)
{
    // For example, two parameters give 8 fields per line.
    const std::size_t headerFields = 2 + 3 * header.parameters.size();
    std::vector<float> values(3 * keep.size());
    std::string_view line;
    std::size_t lineNumber = 1;
    while (reader.Next(line)) {
        ++lineNumber;
        const std::size_t comma = line.find(',');
        // A line without a comma, or whose first cell is not a time, stops the parse.
        const auto start = comma != std::string_view::npos ? LineTime(line.substr(0, comma)) : std::nullopt;
        if (!start) {
            error = path + ": line " + std::to_string(lineNumber) + " does not start with a time";
            return false;
        }
        // Walk the cells once, keeping the wanted ones.
        std::size_t cell = 1, at = comma + 1, k = 0;
        int count = 0;
        std::size_t fields = 2;
        for (;;) {
            const void* hit = std::memchr(line.data() + at, ',', line.size() - at);
            const std::size_t next = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - line.data()) : line.size();
            const std::string_view text = line.substr(at, next - at);
            if (cell == 1)
                std::from_chars(text.data(), text.data() + text.size(), count);
            else if (k < values.size() && cell == 2 + 3 * keep[k / 3] + k % 3)
                values[k++] = Number(text);
            if (next == line.size())
                break;
            at = next + 1;
            ++cell;
            // fields begins at 2 for the time and count cells and grows by one per further comma,
            // so it ends as the line's cell count.
            ++fields;
        }
        if (fields != headerFields) {
            error = path + ": line " + std::to_string(lineNumber) + " has " + std::to_string(fields) +
                    " fields, the header " + std::to_string(headerFields);
            return false;
        }
        // `values` holds only the kept parameters and is overwritten for the next line, so onLine
        // must copy what it keeps.
        onLine(*start, count, values.data());
    }
    return true;
}

// The lines of a log read from its text: the values of the kept parameters, three each.
struct TextLines {
    std::vector<std::int64_t> starts;
    std::vector<int> counts;
    std::vector<float> values;
    std::size_t kept = 0;

    std::size_t lines() const { return starts.size(); }
    std::int64_t start(std::size_t l) const { return starts[l]; }
    int count(std::size_t l) const { return counts[l]; }
    void Get(std::size_t l, std::size_t k, float out[3]) const
    {
        std::memcpy(out, values.data() + 3 * (kept * l + k), 3 * sizeof(float));
    }
};

// Puts the lines on the regular grid of the log: the interval is the smallest step
// between two lines; a line whose start is not after the one before (a clock set back)
// is left out, the earlier line stands. `keep` maps the log's series to the lines'
// parameters.
template <class Lines>
void Grid(const Lines& lines, const std::vector<std::size_t>& keep, TrendLog& log)
{
    // Two passes with the same skip rule, so the lines measured in the first are the ones placed
    // in the second.
    const std::size_t n = lines.lines();
    std::int64_t step = std::numeric_limits<std::int64_t>::max();
    std::optional<std::int64_t> first, last;
    for (std::size_t l = 0; l < n; ++l) {
        const std::int64_t start = lines.start(l);
        if (last && start <= *last)
            continue;
        // For example, starts 0, 10, 20 and 25 give a step of 5 and (25 − 0) / 5 + 1 = 6 rows.
        if (last)
            step = std::min(step, start - *last);
        else
            first = start;
        last = start;
    }
    // A log without lines keeps interval 1, empty vectors and no `first`.
    if (!first) {
        log.interval = 1;
        return;
    }
    // A single line leaves the step at its maximum and gets interval 1; longer steps are capped at
    // one hour.
    log.interval = static_cast<int>(std::min<std::int64_t>(step == std::numeric_limits<std::int64_t>::max() ? 1 : step, 3600));
    log.first = *first;
    const std::size_t rows = static_cast<std::size_t>((*last - log.first) / log.interval) + 1;
    log.count.assign(rows, 0);
    for (TrendSeries& s : log.series) {
        s.min.assign(rows, kNaN);
        s.avg.assign(rows, kNaN);
        s.max.assign(rows, kNaN);
    }
    last.reset();
    for (std::size_t l = 0; l < n; ++l) {
        const std::int64_t start = lines.start(l);
        if (last && start <= *last)
            continue;
        last = start;
        const std::size_t row = static_cast<std::size_t>((start - log.first) / log.interval);
        // Rows that no line reaches keep count 0 and NaN values.
        log.count[row] = lines.count(l);
        for (std::size_t k = 0; k < keep.size(); ++k) {
            float v[3];
            lines.Get(l, keep[k], v);
            log.series[k].min[row] = v[0];
            log.series[k].avg[row] = v[1];
            log.series[k].max[row] = v[2];
        }
    }
}

// A log file open for reading, its header line read.
struct OpenedLog {
    // fclose runs when OpenedLog goes away, on every return path.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
    std::unique_ptr<LineReader> reader;
    LogHeader header;

    bool Open(const std::string& path, std::string& error)
    {
        file.reset(std::fopen(path.c_str(), "rb"));
        if (!file) {
            error = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        // The reader is left just past the header, so ParseLines continues from the first data
        // line.
        reader = std::make_unique<LineReader>(file.get());
        return ReadHeader(*reader, path, header, error);
    }
};

} // namespace

bool ReadTrendLog(const std::string& path, const std::vector<std::string>& wanted, TrendLog& log,
                  std::string& error)
{
    // Cleared first, so a failure leaves no earlier contents behind.
    log = {};
    OpenedLog opened;
    if (!opened.Open(path, error))
        return false;
    const LogHeader& header = opened.header;
    std::vector<std::size_t> keep; // kept parameters, in file order
    for (std::size_t i = 0; i < header.parameters.size(); ++i) {
        const TrendParameter& p = header.parameters[i];
        log.available.push_back(p);
        // An empty `wanted` keeps every parameter; `available` always lists all of them.
        if (wanted.empty() || std::find(wanted.begin(), wanted.end(), p.name) != wanted.end()) {
            keep.push_back(i);
            log.series.push_back({p, {}, {}, {}});
        }
    }
    // Every wanted name must be in the log.
    for (const std::string& w : wanted)
        if (std::none_of(log.series.begin(), log.series.end(), [&w](const TrendSeries& s) { return s.parameter.name == w; })) {
            error = path + " has no parameter \"" + w + "\"";
            return false;
        }

    // The column file when it matches the log as it is; otherwise the text.
    ColumnFileView columns;
    // The column file holds every parameter, so `keep` indexes its rows in file order directly.
    // The text path stored only the kept parameters, hence the identity `order`.
    if (columns.Open(path, fileno(opened.file.get()), header.text) && columns.parameters() == header.parameters.size()) {
        Grid(columns, keep, log);
    } else {
        TextLines lines;
        lines.kept = keep.size();
        const bool read = ParseLines(
            *opened.reader, path, header, keep,
            [&lines](std::int64_t start, int count, const float* values) {
                lines.starts.push_back(start);
                lines.counts.push_back(count);
                lines.values.insert(lines.values.end(), values, values + 3 * lines.kept);
            },
            error);
        if (!read)
            return false;
        std::vector<std::size_t> order(keep.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        Grid(lines, order, log);
    }
    // The series in the order asked for.
    const auto rank = [&wanted](const TrendSeries& s) {
        return std::find(wanted.begin(), wanted.end(), s.parameter.name) - wanted.begin();
    };
    std::stable_sort(log.series.begin(), log.series.end(),
                     [&rank](const TrendSeries& a, const TrendSeries& b) { return rank(a) < rank(b); });
    return true;
}

bool ScanTrendLog(const std::string& path, std::vector<TrendParameter>& parameters,
                  const std::function<void(std::int64_t, int, const float*)>& line, std::string& error)
{
    OpenedLog opened;
    if (!opened.Open(path, error))
        return false;
    // Filled before parsing, so the callback can already use the parameter count, as the column
    // writer's callback does.
    parameters = opened.header.parameters;
    std::vector<std::size_t> all(parameters.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    return ParseLines(*opened.reader, path, opened.header, all, line, error);
}

namespace {

// std::fmin and std::fmax (the value where one side is NaN), written out so that they
// compile to a compare rather than a call.
inline float MinOf(float a, float b) { return std::isnan(a) || b < a ? b : a; }
inline float MaxOf(float a, float b) { return std::isnan(a) || b > a ? b : a; }

} // namespace

// Level 0 has one node per interval. `sum` adds averages as doubles, and `n` counts intervals with
// a value, not measurements. Each level pairs neighbours; an odd last node is copied up unchanged,
// so node i always covers nodes 2i and 2i + 1 below. An empty series leaves a single empty level.
TrendPyramid::TrendPyramid(const TrendSeries& s)
{
    const std::size_t n = s.min.size();
    std::vector<Node> base(n);
    for (std::size_t i = 0; i < n; ++i) {
        const bool has = !std::isnan(s.avg[i]);
        base[i] = {has ? s.avg[i] : 0.0, s.min[i], s.max[i], has ? 1 : 0};
    }
    levels_.push_back(std::move(base));
    while (levels_.back().size() > 1) {
        const std::vector<Node>& below = levels_.back();
        std::vector<Node> up((below.size() + 1) / 2);
        for (std::size_t i = 0; i < up.size(); ++i) {
            const Node& a = below[2 * i];
            if (2 * i + 1 == below.size()) {
                up[i] = a;
                continue;
            }
            const Node& b = below[2 * i + 1];
            up[i] = {a.sum + b.sum, MinOf(a.min, b.min), MaxOf(a.max, b.max), a.n + b.n};
        }
        levels_.push_back(std::move(up));
    }
}

// The range is half-open [from, to) and `to` is clipped to the series. For example, 3 to 8 takes
// node 3 at level 0, then at level 2 the node covering 4 to 7. With n at 0, min and max stay NaN;
// sum / n is the average.
TrendPyramid::Span TrendPyramid::Query(std::size_t from, std::size_t to) const
{
    Span r{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 0.0, 0};
    const auto take = [&r](const Node& node) {
        r.min = MinOf(r.min, node.min);
        r.max = MaxOf(r.max, node.max);
        r.sum += node.sum;
        r.n += node.n;
    };
    to = std::min(to, levels_.front().size());
    // Climb: take the odd ends at each level, halve the rest.
    for (std::size_t level = 0; from < to && level < levels_.size(); ++level) {
        const std::vector<Node>& l = levels_[level];
        if (from & 1)
            take(l[from++]);
        if (from < to && (to & 1))
            take(l[--to]);
        from /= 2;
        to /= 2;
    }
    return r;
}

} // namespace analyzer::trend
