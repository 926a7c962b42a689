#include "analyzer/trend/TrendLog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>

#include "analyzer/trend/TrendFile.h"

namespace analyzer::trend {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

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

} // namespace

bool ReadTrendLog(const std::string& path, const std::vector<std::string>& wanted, TrendLog& log,
                  std::string& error)
{
    log = {};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::size_t headerEnd = text.find('\n');
    if (headerEnd == std::string::npos) {
        error = path + " is not a trend log (no header line)";
        return false;
    }
    const std::vector<std::string_view> header = Cells(std::string_view(text).substr(0, headerEnd));
    if (header.size() < 5 || header[0] != "start" || header[1] != "count" || (header.size() - 2) % 3 != 0) {
        error = path + " is not a trend log (its first line is not start,count,... min,avg,max)";
        return false;
    }
    std::vector<std::size_t> columns; // first column (min) of each kept parameter
    for (std::size_t c = 2; c < header.size(); c += 3) {
        TrendParameter p;
        std::string kind;
        TrendParameter pa, pm;
        std::string ka, km;
        if (!SplitColumn(header[c], p, kind) || kind != "min" || !SplitColumn(header[c + 1], pa, ka) || ka != "avg" ||
            !SplitColumn(header[c + 2], pm, km) || km != "max" || pa.name != p.name || pm.name != p.name) {
            error = path + " is not a trend log (column " + std::to_string(c + 1) + " is not a minimum)";
            return false;
        }
        log.available.push_back(p);
        if (wanted.empty() || std::find(wanted.begin(), wanted.end(), p.name) != wanted.end()) {
            columns.push_back(c);
            log.series.push_back({p, {}, {}, {}});
        }
    }
    for (const std::string& w : wanted)
        if (std::none_of(log.series.begin(), log.series.end(), [&w](const TrendSeries& s) { return s.parameter.name == w; })) {
            error = path + " has no parameter \"" + w + "\"";
            return false;
        }

    // Lines in order; the interval is the smallest step between two lines.
    struct Line {
        std::int64_t start;
        std::size_t at, end;
    };
    std::vector<Line> lines;
    std::int64_t step = std::numeric_limits<std::int64_t>::max();
    for (std::size_t at = headerEnd + 1; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break; // a line being written
        const std::size_t comma = text.find(',', at);
        const auto start = comma < end ? ParseIsoTime(text.substr(at, comma - at)) : std::nullopt;
        if (!start) {
            error = path + ": line " + std::to_string(lines.size() + 2) + " does not start with a time";
            return false;
        }
        if (!lines.empty() && *start > lines.back().start)
            step = std::min(step, *start - lines.back().start);
        if (lines.empty() || *start > lines.back().start)
            lines.push_back({*start, at, end});
        at = end + 1;
    }
    if (lines.empty()) {
        log.interval = 1;
        return true;
    }
    log.interval = static_cast<int>(std::min<std::int64_t>(step == std::numeric_limits<std::int64_t>::max() ? 1 : step, 3600));
    log.first = lines.front().start;
    const std::size_t rows = static_cast<std::size_t>((lines.back().start - log.first) / log.interval) + 1;
    log.count.assign(rows, 0);
    for (TrendSeries& s : log.series) {
        s.min.assign(rows, kNaN);
        s.avg.assign(rows, kNaN);
        s.max.assign(rows, kNaN);
    }
    for (const Line& l : lines) {
        const std::size_t row = static_cast<std::size_t>((l.start - log.first) / log.interval);
        const std::vector<std::string_view> cells = Cells(std::string_view(text).substr(l.at, l.end - l.at));
        if (cells.size() != header.size()) {
            error = path + ": the line of " + IsoTime(l.start) + " has " + std::to_string(cells.size()) +
                    " fields, the header " + std::to_string(header.size());
            return false;
        }
        std::from_chars(cells[1].data(), cells[1].data() + cells[1].size(), log.count[row]);
        for (std::size_t k = 0; k < columns.size(); ++k) {
            log.series[k].min[row] = Number(cells[columns[k]]);
            log.series[k].avg[row] = Number(cells[columns[k] + 1]);
            log.series[k].max[row] = Number(cells[columns[k] + 2]);
        }
    }
    return true;
}

TrendPyramid::TrendPyramid(const TrendSeries& s)
{
    Level base;
    const std::size_t n = s.min.size();
    base.min = s.min;
    base.max = s.max;
    base.sum.resize(n);
    base.n.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const bool has = !std::isnan(s.avg[i]);
        base.sum[i] = has ? s.avg[i] : 0.0;
        base.n[i] = has;
    }
    levels_.push_back(std::move(base));
    while (levels_.back().min.size() > 1) {
        const Level& below = levels_.back();
        Level up;
        const std::size_t m = (below.min.size() + 1) / 2;
        up.min.resize(m);
        up.max.resize(m);
        up.sum.resize(m);
        up.n.resize(m);
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t a = 2 * i, b = std::min(2 * i + 1, below.min.size() - 1);
            // fmin/fmax take the value where one side is NaN.
            up.min[i] = std::fmin(below.min[a], below.min[b]);
            up.max[i] = std::fmax(below.max[a], below.max[b]);
            up.sum[i] = below.sum[a] + (b != a ? below.sum[b] : 0.0);
            up.n[i] = below.n[a] + (b != a ? below.n[b] : 0);
        }
        levels_.push_back(std::move(up));
    }
}

TrendPyramid::Span TrendPyramid::Query(std::size_t from, std::size_t to) const
{
    Span r{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 0.0, 0};
    const auto take = [&r](const Level& l, std::size_t i) {
        r.min = std::fmin(r.min, l.min[i]);
        r.max = std::fmax(r.max, l.max[i]);
        r.sum += l.sum[i];
        r.n += l.n[i];
    };
    to = std::min(to, levels_.front().min.size());
    // Climb: take the odd ends at each level, halve the rest.
    for (std::size_t level = 0; from < to && level < levels_.size(); ++level) {
        const Level& l = levels_[level];
        if (from & 1)
            take(l, from++);
        if (from < to && (to & 1))
            take(l, --to);
        from /= 2;
        to /= 2;
    }
    return r;
}

} // namespace analyzer::trend
