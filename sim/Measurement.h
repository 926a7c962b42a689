#pragma once
#include <complex>
#include <cstdint>
#include <random>

#include "protocol/InstrumentSettings.h"
#include "protocol/SamplingData.h"
#include "sim/Signals.h"

namespace sim {

constexpr int kSamplesPerPeriod = 256;
constexpr int kHarmonics = 50;

// Voltage range steps 0..6, nominal RMS volts.
constexpr double kVoltageRanges[] = {10, 20, 50, 100, 200, 500, 1000};
constexpr int kVoltageSteps = 7;
constexpr int kCurrentSteps = 8;

// Current range step 0..7 of an instrument whose largest range is maxAmperes.
double CurrentRange(std::uint16_t maxAmperes, int step);

// Physical units per raw count on a range of the given nominal RMS value: the
// nominal peak (RMS x sqrt 2) times a crest-factor headroom of 1.5 maps to 30000.
double RangeGain(double rangeRms);

// What the instrument computes for one sampled signal (two periods, 512 samples).
struct SignalFigures {
    double rms = 0, peak = 0, dc = 0, crest = 0, thd = 0;
    std::complex<double> fundamental; // peak phasor of the fundamental, physical units
    double harmonicRms[kHarmonics + 1] = {}; // [0] = DC, [h] = RMS of harmonic h
};

// thdR: distortion relative to the total RMS of the harmonics (THD-R) instead
// of relative to the fundamental (THD-F). Both as a fraction (0.05 is 5 %), as
// the instrument reports them.
SignalFigures AnalyzeSignal(const std::int16_t* raw, double gain, bool thdR);

// Mean of the product of two sampled signals (active power), physical units.
double MeanProduct(const std::int16_t* a, double gainA, const std::int16_t* b, double gainB);

// RMS of the difference of two sampled signals (line voltage), physical units.
double RmsOfDifference(const std::int16_t* a, double gainA, const std::int16_t* b, double gainB);

// Angle of a phasor relative to a reference phasor, degrees in (-180, 180].
double RelativeAngleDeg(std::complex<double> x, std::complex<double> reference);

// The signals the three channels see under a wiring system (0 1P2W, 1 3P3W,
// 2 3P4W, 3 3P3W with three PT and three CT; anything else is taken as 3P4W).
struct ChannelValues {
    double u[3] = {}, i[3] = {};
};
ChannelValues ByWiring(std::uint8_t wiring, const PhaseValues& v);

// Samples the source at time `now` with the given settings and fills every field
// of the instrument's measurement block (offsets 0..6471 of the record) except the
// energy integral (KWH, Average_Power, dTime), which the caller owns. `noise` adds
// a little converter noise; null gives exact samples.
void MeasureBlock(const ThreePhaseSource& source, const protocol::Instrument_SetDataType& settings, double now,
                  std::mt19937* noise, protocol::SamplingDataType& out);

} // namespace sim
