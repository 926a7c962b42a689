#pragma once
#include <array>

#include "protocol/SamplingData.h"

// Harmonic spectrum of one input of a measurement: the DC value and the RMS value of every
// harmonic, from one period of the raw samples.

namespace analysis {

// Length of a spectrum array, and how many of its entries the analysis fills (0 .. 127).
constexpr int kZDataLength = 257;
constexpr int kZDataFilled = 128;
using ZData = std::array<float, kZDataLength>;

// Shortest and longest transform of one period.
constexpr int kMinAnalysisLength = 128;
constexpr int kMaxAnalysisLength = protocol::kSamplesPerSignal;

// Inputs in page order: page index / 2.
enum class HarmonicInput { U1, I1, U2, I2, U3, I3, None };

// The input shown by a harmonic page: 0 and 1 U1, 2 and 3 I1, ... 10 and 11 I3; None else.
HarmonicInput InputOfPage(int Display_THD_Index);
bool IsVoltageInput(HarmonicInput input);

// Samples transformed for a period of N samples: at least 128, and at most the 512 samples
// a measurement holds (a larger N, which no instrument sends, is taken as 512 rather than
// reading past the sample array).
int AnalysisLength(int N);

// Spectrum of the input selected by Display_THD_Index: U_Z_Data for a voltage input or
// I_Z_Data for a current input receives entry 0 = DC value (never negative) and entry k =
// RMS value of harmonic k (k = 1 .. 127), in volts or amperes; every other entry of both
// arrays is 0. An index that selects no input leaves both arrays all zero.
void HarmonicAnalysis(const protocol::SamplingDataType& Data, int Display_THD_Index,
                      ZData& U_Z_Data, ZData& I_Z_Data);

// Entry h relative to the fundamental, entry h / entry 1, where an entry 1 below 0.0000001
// counts as 0.000001 (a dead input gives huge or zero ratios rather than a division by 0).
float FundamentalRatio(const ZData& Z, int h);

// The same as a percentage: 100 x FundamentalRatio.
float PercentOfFundamental(const ZData& Z, int h);

} // namespace analysis
