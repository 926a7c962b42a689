#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "analyzer/trend/TrendParameters.h"

namespace analyzer::trend {

// Minimum, average and maximum of one parameter over an interval; n is how many
// measurements gave it a value (0: none did, the three are then meaningless).
struct ParameterStatistics {
    float min = 0, avg = 0, max = 0;
    int n = 0;
};

// One closed interval: its start (seconds since 1970, UTC), how many measurements
// arrived in it (0: none, as when the instrument was unplugged or off) and the
// statistics of each parameter of the set, in the set's order.
struct TrendInterval {
    std::int64_t start = 0;
    int count = 0;
    const std::vector<ParameterStatistics>* statistics = nullptr;
};

// Keeps minimum, average and maximum of every parameter of a set per interval of the
// wall clock. Intervals are aligned to the clock: interval k runs from k x length to
// (k + 1) x length seconds of local time (utcOffset seconds ahead of UTC), so a
// 1-minute interval ends at :00. Every interval from the first measurement's (or the
// first Advance's) on is handed to the sink when it ends, in order, also those in which
// no measurement arrived.
class TrendLogger {
public:
    using Sink = std::function<void(const TrendInterval&)>;

    TrendLogger(const ParameterSet& set, int intervalSeconds, int utcOffsetSeconds, Sink sink);

    // A measurement taken at `unixSeconds`. One that comes before the interval in
    // progress (the clock was set back) counts in the interval in progress.
    void Add(const protocol::SamplingDataType& data, double unixSeconds);
    // Time has come to `unixSeconds`: hands over every interval that has ended by then.
    void Advance(double unixSeconds);
    // Ends the log: hands over the interval in progress when a measurement arrived in it.
    void Finish();

    // Intervals starting at or before this one are not handed over (a log resumed in the
    // interval its last line already holds goes on from the next).
    void SkipThrough(std::int64_t start) { skipThrough_ = start; }

    // Empty intervals are written for at most this long a silence; see Advance.
    static constexpr std::int64_t kLongestCatchUpSeconds = 86400;

    int intervalSeconds() const { return interval_; }
    // The start of the interval that holds `unixSeconds`.
    std::int64_t IntervalStart(double unixSeconds) const;

private:
    void StartInterval(std::int64_t start);
    void Emit();

    const ParameterSet& set_;
    int interval_;
    int offset_;
    Sink sink_;
    std::optional<std::int64_t> current_;
    std::optional<std::int64_t> skipThrough_;
    int count_ = 0;
    std::vector<float> values_;
    std::vector<float> min_, max_;
    std::vector<double> sum_;
    std::vector<int> n_;
    std::vector<ParameterStatistics> statistics_;
};

} // namespace analyzer::trend
