/*
 * Folds timestamped measurements into each parameter's minimum, average and maximum per
 * clock-aligned interval, and passes each closed interval to the sink. Add first calls Advance,
 * which closes the interval in progress and any empty ones up to the new time. It then adds the
 * extracted values to the running min, max, sum and count arrays. Finish closes the last interval
 * and leaves the logger ready to start again.
 */
#include "analyzer/trend/TrendLogger.h"

#include <cmath>
#include <limits>

namespace analyzer::trend {

TrendLogger::TrendLogger(const ParameterSet& set, int intervalSeconds, int utcOffsetSeconds, Sink sink)
    : set_(set), interval_(intervalSeconds > 0 ? intervalSeconds : 1), offset_(utcOffsetSeconds),
      sink_(std::move(sink))
{
    const std::size_t n = set_.parameters().size();
    values_.resize(n);
    min_.resize(n);
    max_.resize(n);
    sum_.resize(n);
    n_.resize(n);
    statistics_.resize(n);
}

std::int64_t TrendLogger::IntervalStart(double unixSeconds) const
{
    const auto local = static_cast<std::int64_t>(std::floor(unixSeconds)) + offset_;
    // Floor division, since C++ truncates toward zero. For local -31 with a 60 s interval, k
    // starts at 0 with remainder -31, so k steps to -1 and the start is -60.
    std::int64_t k = local / interval_;
    if (local % interval_ < 0)
        --k;
    return k * interval_ - offset_;
}

void TrendLogger::StartInterval(std::int64_t start)
{
    current_ = start;
    count_ = 0;
    // min_ and max_ are not cleared here; n_ being 0 makes Add overwrite them with the first
    // value.
    std::fill(n_.begin(), n_.end(), 0);
    std::fill(sum_.begin(), sum_.end(), 0.0);
}

void TrendLogger::Emit()
{
    if (skipThrough_ && *current_ <= *skipThrough_)
        return;
    // statistics_ is refilled by every Emit, so the pointer given to the sink holds this
    // interval's figures only until the next call.
    for (std::size_t i = 0; i < statistics_.size(); ++i)
        statistics_[i] = n_[i] ? ParameterStatistics{min_[i], static_cast<float>(sum_[i] / n_[i]), max_[i], n_[i]}
                               : ParameterStatistics{};
    if (sink_)
        sink_(TrendInterval{*current_, count_, &statistics_});
}

void TrendLogger::Advance(double unixSeconds)
{
    const std::int64_t now = IntervalStart(unixSeconds);
    if (!current_) {
        StartInterval(now);
        return;
    }
    if (*current_ >= now)
        return;
    Emit();
    // After a long jump of the clock (a machine that slept for days, a clock set
    // forward) the empty intervals are not written line by line: the log simply goes on
    // later, and readers show the missing time as a gap all the same.
    if (now - *current_ > kLongestCatchUpSeconds) {
        StartInterval(now);
        return;
    }
    // Emits one empty interval per step and stops with the interval holding `now` in progress.
    // From 0 to now 180 with 60 s, it emits 60 and 120 after 0.
    for (StartInterval(*current_ + interval_); *current_ < now; StartInterval(*current_ + interval_))
        Emit();
}

void TrendLogger::Add(const protocol::SamplingDataType& data, double unixSeconds)
{
    Advance(unixSeconds);
    ++count_;
    set_.extract(data, values_.data());
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const float v = values_[i];
        if (std::isnan(v))
            continue;
        if (n_[i] == 0) {
            min_[i] = max_[i] = v;
        } else {
            min_[i] = std::min(min_[i], v);
            max_[i] = std::max(max_[i], v);
        }
        sum_[i] += v;
        ++n_[i];
    }
}

void TrendLogger::Finish()
{
    if (current_ && count_ > 0)
        Emit();
    // With current_ cleared, the next Add or Advance starts at its own interval instead of
    // catching up from here.
    current_.reset();
}

} // namespace analyzer::trend
