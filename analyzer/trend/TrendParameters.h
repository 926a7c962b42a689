#pragma once
#include <string>
#include <vector>

#include "protocol/SamplingData.h"

namespace analyzer::trend {

// One logged parameter: its column name and unit ("" when it has none).
struct TrendParameter {
    std::string name;
    std::string unit;
};

// What a log keeps per interval: a list of parameters and how one measurement gives
// their values (NaN where a value is not a number; such a value is left out).
class ParameterSet {
public:
    virtual ~ParameterSet() = default;
    virtual const std::vector<TrendParameter>& parameters() const = 0;
    // Writes parameters().size() values.
    virtual void extract(const protocol::SamplingDataType& data, float* values) const = 0;
};

// The values of the Parameter view: per phase U, I, P, PF, U THD-F, I THD-F, U-CF and
// I-CF (THD in percent, as the view shows it), then the frequency and the totals P, S
// and Q. 28 parameters.
class MainParameters final : public ParameterSet {
public:
    MainParameters();
    const std::vector<TrendParameter>& parameters() const override { return parameters_; }
    void extract(const protocol::SamplingDataType& data, float* values) const override;

private:
    std::vector<TrendParameter> parameters_;
};

// The fundamental and harmonics 2 to 50 of U and I of each phase as the harmonic
// analysis computes them (RMS values in V and A). 300 parameters.
class HarmonicParameters final : public ParameterSet {
public:
    static constexpr int kLastHarmonic = 50;
    HarmonicParameters();
    const std::vector<TrendParameter>& parameters() const override { return parameters_; }
    void extract(const protocol::SamplingDataType& data, float* values) const override;

private:
    std::vector<TrendParameter> parameters_;
};

} // namespace analyzer::trend
