#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analyzer/trend/TrendParameters.h"

namespace analyzer::trend {

// A log file read back for plotting and reports, on a regular time grid: row i is the
// interval starting at first + i x interval. Rows the file has no line for (the program
// was not running) and lines of count 0 are gaps: count 0 and NaN values.
struct TrendSeries {
    TrendParameter parameter;
    std::vector<float> min, avg, max;
};

struct TrendLog {
    int interval = 0;              // seconds
    std::int64_t first = 0;        // start of row 0, seconds since 1970
    std::vector<int> count;        // measurements per row
    std::vector<TrendSeries> series;
    std::vector<TrendParameter> available; // every parameter of the file, in its order

    std::size_t rows() const { return count.size(); }
    std::int64_t StartOf(std::size_t row) const { return first + static_cast<std::int64_t>(row) * interval; }
};

// Reads a log file. `wanted` names the parameters to keep (as the header names them);
// empty: all. False with the reason in `error` when the file is no trend log, a wanted
// parameter is not in it, or it cannot be read. A last line without its LF (a log
// being written) is left out.
bool ReadTrendLog(const std::string& path, const std::vector<std::string>& wanted, TrendLog& log,
                  std::string& error);

// Reads every line of a log file from its text, in file order: its start, count and the
// minimum, average and maximum of every parameter (NaN where empty), without keeping
// them. `parameters` receives the file's parameters. False as ReadTrendLog.
bool ScanTrendLog(const std::string& path, std::vector<TrendParameter>& parameters,
                  const std::function<void(std::int64_t start, int count, const float* values)>& line,
                  std::string& error);

// Minimum, average and maximum of a span of rows of one series, from a pyramid of
// halved levels so that a span of any length costs a few steps per level.
class TrendPyramid {
public:
    explicit TrendPyramid(const TrendSeries& series);

    struct Span {
        float min, max;  // NaN when no row of the span has a value
        double sum;      // of the averages of the rows with a value
        int n;           // rows with a value
    };
    // Rows [from, to): exact, whatever the length.
    Span Query(std::size_t from, std::size_t to) const;

private:
    // A node's four figures side by side, so a step of a query touches one cache line.
    struct Node {
        double sum;
        float min, max;
        int n;
    };
    std::vector<std::vector<Node>> levels_;
};

} // namespace analyzer::trend
