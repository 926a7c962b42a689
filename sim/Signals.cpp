/*
 * Generates the simulated three-phase voltages and currents at any instant. Each phase is a sum of
 * cosine harmonics from fixed tables, scaled so the configured RMS value holds, with a fixed
 * imbalance and current shift per phase. Optional slow drift moves frequency, voltage and current
 * sinusoidally, and an optional day shape adds a daily swing, periodic sags and load drops.
 * PhaseAt integrates the drifting frequency so the waveform stays continuous, and ValuesAt passes
 * that phase to ValuesAtPhase.
 */
#include "sim/Signals.h"

#include <cmath>
#include <numbers>

namespace sim {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct Harmonic {
    int order;
    double ratio;    // amplitude relative to the fundamental
    double phaseDeg; // phase of the harmonic at the fundamental's zero
};

constexpr Harmonic kVoltageHarmonics[] = {{1, 1.0, 0.0}, {3, 0.025, 10.0}, {5, 0.018, -20.0}, {7, 0.008, 5.0}};
constexpr Harmonic kCurrentHarmonics[] = {{1, 1.0, 0.0}, {3, 0.14, 30.0}, {5, 0.07, -45.0}, {7, 0.03, 60.0}};

// Slight imbalance between the phases, as a real supply and load show.
constexpr double kVoltageBalance[3] = {1.0, 0.994, 1.005};
constexpr double kCurrentBalance[3] = {1.0, 0.96, 1.03};
constexpr double kCurrentShiftDeg[3] = {0.0, 2.0, -1.5};

// Drift periods (s) and depths.
constexpr double kFreqDriftHz = 0.03, kFreqDriftPeriod = 13.0;
constexpr double kVoltDrift = 0.004, kVoltDriftPeriod = 7.3;
constexpr double kAmpDrift = 0.06, kAmpDriftPeriod = 11.7;

template <std::size_t N>
double RmsFactor(const Harmonic (&h)[N])
{
    // Each harmonic of amplitude r has RMS r/√2, so the sum's RMS is the fundamental's times
    // sqrt(Σr²). For the voltage table that is sqrt(1.001013) ≈ 1.0005.
    double sum = 0;
    for (const auto& x : h)
        sum += x.ratio * x.ratio;
    return std::sqrt(sum);
}

template <std::size_t N>
double Wave(const Harmonic (&h)[N], double theta)
{
    double v = 0;
    for (const auto& x : h)
        v += x.ratio * std::cos(x.order * theta + x.phaseDeg * std::numbers::pi / 180.0);
    return v;
}

} // namespace

ThreePhaseSource::ThreePhaseSource(const SourceConfig& config) : config_(config) {}

double ThreePhaseSource::FrequencyAt(double t) const
{
    if (!config_.drift)
        return config_.frequency;
    return config_.frequency + kFreqDriftHz * std::sin(kTwoPi * t / kFreqDriftPeriod);
}

double ThreePhaseSource::PhaseAt(double t) const
{
    double cycles = config_.frequency * t;
    if (config_.drift)
        cycles += kFreqDriftHz * kFreqDriftPeriod / kTwoPi * (1.0 - std::cos(kTwoPi * t / kFreqDriftPeriod));
    return kTwoPi * cycles;
}

PhaseValues ThreePhaseSource::ValuesAt(double t) const
{
    return ValuesAtPhase(PhaseAt(t), t);
}

PhaseValues ThreePhaseSource::ValuesAtPhase(double theta, double t) const
{
    double voltScale = 1.0, ampScale = 1.0;
    if (config_.drift) {
        voltScale += kVoltDrift * std::sin(kTwoPi * t / kVoltDriftPeriod);
        ampScale += kAmpDrift * std::sin(kTwoPi * t / kAmpDriftPeriod);
    }
    if (config_.dayShape) {
        const double day = config_.dayStart + t * config_.dayTimeScale;
        // Lowest at 04:00, highest at 16:00.
        voltScale *= 1.0 - 0.03 * std::cos(kTwoPi * (day - 4 * 3600.0) / 86400.0);
        // A 70 % sag for the first 2 s of every 300 s, and the load at 40 % for the last 600 s of
        // every 1500 s.
        if (std::fmod(day, 300.0) < 2.0)
            voltScale *= 0.7;
        if (std::fmod(day, 1500.0) >= 900.0)
            ampScale *= 0.4;
    }
    // Dividing by RmsFactor makes the RMS of the whole waveform, not just the fundamental, equal
    // to the configured value.
    const double uPeak = std::numbers::sqrt2 * config_.voltage / RmsFactor(kVoltageHarmonics) * voltScale;
    const double iPeak = std::numbers::sqrt2 * config_.current / RmsFactor(kCurrentHarmonics) * ampScale;
    PhaseValues v;
    for (int p = 0; p < 3; ++p) {
        const double phaseTheta = theta - p * kTwoPi / 3.0;
        // The current lags by the configured shift plus a per-phase offset: with 30°, phase 2 lags
        // by 32°.
        const double shift = (config_.phaseShiftDeg + kCurrentShiftDeg[p]) * std::numbers::pi / 180.0;
        v.u[p] = uPeak * kVoltageBalance[p] * Wave(kVoltageHarmonics, phaseTheta);
        v.i[p] = iPeak * kCurrentBalance[p] * Wave(kCurrentHarmonics, phaseTheta - shift);
    }
    return v;
}

} // namespace sim
