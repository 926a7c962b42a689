// Interval statistics of the trend logger: alignment to the clock, empty intervals,
// NaN values, the interval in progress at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "analyzer/trend/TrendLogger.h"

using namespace analyzer::trend;

namespace {

// One parameter, U1_rms, so a case shows its values plainly.
class VoltageOnly final : public ParameterSet {
public:
    // A single column U1 with unit V; extract copies U1_rms into slot 0, so each case's statistics
    // are of the values fed.
    const std::vector<TrendParameter>& parameters() const override { return parameters_; }
    void extract(const protocol::SamplingDataType& d, float* v) const override { v[0] = d.U1_rms; }

private:
    std::vector<TrendParameter> parameters_{{"U1", "V"}};
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A measurement of value x at time t, or (without x) time coming to t.
struct Event {
    // Seconds, possibly fractional; without x the event only moves time forward through Advance.
    double t;
    std::optional<float> x = std::nullopt;
};
// One closed interval as the callback saw it: count is every measurement fed, n only the non-NaN
// values of U1.
struct Closed {
    std::int64_t start;
    int count;
    int n;
    float min, avg, max;
    bool operator==(const Closed&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Closed& c)
{
    return o << "{" << c.start << " count " << c.count << " n " << c.n << " " << c.min << "/" << c.avg << "/"
             << c.max << "}";
}

// offset is the local offset in seconds that interval starts are aligned to; finish calls Finish
// after the events.
struct Case {
    const char* name;
    int interval;
    int offset;
    std::vector<Event> events;
    bool finish;
    std::vector<Closed> expected;
};

} // namespace

// Example: with 60-s intervals, 1019.999 lies in [960, 1020) and 1020.0 opens [1020, 1080), closed
// by Advance(1080). With offset 19800 and 3600-s intervals, starts fall at -1800 modulo 3600, so
// time 0 is in [-1800, 1800).
TEST(TrendLogger, IntervalStatisticsOnATableOfCases)
{
    const std::vector<Case> cases = {
        {"one measurement per interval", 10, 0, {{1000.5, 1}, {1010.2, 2}, {1020}}, false,
         {{1000, 1, 1, 1, 1, 1}, {1010, 1, 1, 2, 2, 2}}},
        {"many in one interval", 10, 0, {{1000, 3}, {1003, 1}, {1009.9, 5}, {1010}}, false,
         {{1000, 3, 3, 1, 3, 5}}},
        {"intervals without measurements are written, none ahead of time", 10, 0,
         {{1001, 7}, {1039.9}}, false,
         {{1000, 1, 1, 7, 7, 7}, {1010, 0, 0, 0, 0, 0}, {1020, 0, 0, 0, 0, 0}}},
        {"a boundary between two measurements", 60, 0, {{1019.999, 4}, {1020.0, 6}, {1080}}, false,
         {{960, 1, 1, 4, 4, 4}, {1020, 1, 1, 6, 6, 6}}},
        {"a NaN value is left out of that parameter", 10, 0, {{1000, 2}, {1001, kNaN}, {1002, 4}, {1010}}, false,
         {{1000, 3, 2, 2, 3, 4}}},
        {"only NaN values: counted, no statistics", 10, 0, {{1000, kNaN}, {1010}}, false,
         {{1000, 1, 0, 0, 0, 0}}},
        {"aligned to local time: an hour at +05:30 starts at local :00", 3600, 19800, {{0, 1}, {1800}}, false,
         {{-1800, 1, 1, 1, 1, 1}}},
        {"a minute at +01:00 ends at :00 local", 60, 3600, {{30, 1}, {59.5, 3}, {60}}, false,
         {{0, 2, 2, 1, 2, 3}}},
        {"the end writes the interval in progress", 10, 0, {{1000, 1}, {1012, 3}, {1013, 5}}, true,
         {{1000, 1, 1, 1, 1, 1}, {1010, 2, 2, 3, 4, 5}}},
        {"the end writes no interval in progress without measurements", 10, 0, {{1000, 1}, {1012}}, true,
         {{1000, 1, 1, 1, 1, 1}}},
        {"a clock set back counts in the interval in progress", 10, 0, {{1010, 1}, {1005, 3}, {1020}}, false,
         {{1010, 2, 2, 1, 2, 3}}},
        {"after more than a day of silence the log goes on without empty lines", 3600, 0,
         {{3600, 1}, {3 * 86400 + 1, 2}, {3 * 86400 + 3600}}, false,
         {{3600, 1, 1, 1, 1, 1}, {3 * 86400, 1, 1, 2, 2, 2}}},
        {"a day of silence is written interval by interval", 21600, 0, {{1, 1}, {86400 + 1}}, false,
         {{0, 1, 1, 1, 1, 1}, {21600, 0, 0, 0, 0, 0}, {43200, 0, 0, 0, 0, 0}, {64800, 0, 0, 0, 0, 0}}},
        {"the first interval starts with the first Advance", 10, 0, {{995}, {1003, 2}, {1010}}, false,
         {{990, 0, 0, 0, 0, 0}, {1000, 1, 1, 2, 2, 2}}},
    };
    const VoltageOnly set;
    for (const Case& c : cases) {
        std::vector<Closed> got;
        TrendLogger logger(set, c.interval, c.offset, [&got](const TrendInterval& i) {
            const ParameterStatistics& s = (*i.statistics)[0];
            // When n is 0 the statistics are replaced by zeros, so the comparison does not depend
            // on what the logger leaves in them.
            got.push_back(s.n ? Closed{i.start, i.count, s.n, s.min, s.avg, s.max} : Closed{i.start, i.count, 0, 0, 0, 0});
        });
        protocol::SamplingDataType d{};
        for (const Event& e : c.events) {
            if (e.x) {
                d.U1_rms = *e.x;
                logger.Add(d, e.t);
            } else {
                logger.Advance(e.t);
            }
        }
        if (c.finish)
            logger.Finish();
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// SkipThrough(1010) drops the intervals starting at 1010 or earlier, so the measurements at 1005
// and 1015 are discarded and only the interval of 1025 is written when Advance(1030) closes it.
TEST(TrendLogger, AResumedLogSkipsTheIntervalsItsFileAlreadyHolds)
{
    const VoltageOnly set;
    std::vector<std::int64_t> starts;
    TrendLogger logger(set, 10, 0, [&](const TrendInterval& i) { starts.push_back(i.start); });
    logger.SkipThrough(1010);
    protocol::SamplingDataType d{};
    logger.Add(d, 1005);
    logger.Add(d, 1015);
    logger.Add(d, 1025);
    logger.Advance(1030);
    EXPECT_EQ(starts, (std::vector<std::int64_t>{1020}));
}
