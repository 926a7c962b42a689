/*
 * Turns one channel's samples into per-harmonic RMS values: a page index selects one of six
 * sample/gain pairs, its first L samples go through ForwardFFT as real-valued entries, and each
 * bin's magnitude is scaled by the channel gain into either the voltage or the current array.
 * FundamentalRatio and PercentOfFundamental then express harmonic h relative to Z[1].
 */
#include "analysis/Harmonics.h"

#include <algorithm>

#include "analysis/Complexs.h"
#include "analysis/FFTs.h"

namespace analysis {

namespace {

struct InputData {
    const std::int16_t* samples;
    float gain;
};

InputData DataOf(const protocol::SamplingDataType& d, HarmonicInput input)
{
    switch (input) {
    case HarmonicInput::U1: return {d.u1_Sampling, d.U1Gene};
    case HarmonicInput::I1: return {d.i1_Sampling, d.I1Gene};
    case HarmonicInput::U2: return {d.u2_Sampling, d.U2Gene};
    case HarmonicInput::I2: return {d.i2_Sampling, d.I2Gene};
    case HarmonicInput::U3: return {d.u3_Sampling, d.U3Gene};
    case HarmonicInput::I3: return {d.i3_Sampling, d.I3Gene};
    case HarmonicInput::None: break;
    }
    return {nullptr, 0.0f};
}

} // namespace

HarmonicInput InputOfPage(int Display_THD_Index)
{
    // There are twelve pages, two per input, so index / 2 gives values 0..5; for example, page 7
    // gives 3.
    if (Display_THD_Index < 0 || Display_THD_Index > 11)
        return HarmonicInput::None;
    return static_cast<HarmonicInput>(Display_THD_Index / 2);
}

bool IsVoltageInput(HarmonicInput input)
{
    return input == HarmonicInput::U1 || input == HarmonicInput::U2 ||
           input == HarmonicInput::U3;
}

int AnalysisLength(int N) { return std::clamp(N, kMinAnalysisLength, kMaxAnalysisLength); }

void HarmonicAnalysis(const protocol::SamplingDataType& Data, int Display_THD_Index,
                      ZData& U_Z_Data, ZData& I_Z_Data)
{
    // Both arrays are cleared first, so an unknown page, or the array not chosen, reads as zeros.
    U_Z_Data.fill(0.0f);
    I_Z_Data.fill(0.0f);
    const HarmonicInput input = InputOfPage(Display_THD_Index);
    if (input == HarmonicInput::None)
        return;
    const InputData in = DataOf(Data, input);
    ZData& z = IsVoltageInput(input) ? U_Z_Data : I_Z_Data;

    const int L = AnalysisLength(Data.N);
    // AnalysisLength keeps L within these buffers, and samples must hold at least L entries.
    TComplex series[kMaxAnalysisLength];
    TComplex spectrum[kMaxAnalysisLength];
    for (int n = 0; n < L; ++n)
        series[n] = Complex(static_cast<float>(in.samples[n]), 0.0f);
    ForwardFFT(series, spectrum, L);

    // Bin k of a transform over exactly one period is harmonic k. |X0| / L is the mean; the
    // other bins give the peak amplitude as |Xk| / (L / 2), divided by sqrt 2 for the RMS.
    const double halfLength = L / 2.0;
    // Dividing by L/2 and then by 2 gives |X0| / L; for example, L = 256 and |X0| = 2560 give 10
    // times the gain.
    z[0] = static_cast<float>(ComplexMag(spectrum[0]) / halfLength * in.gain / 2.0);
    for (int k = 1; k < kZDataFilled; ++k)
        z[k] = static_cast<float>(ComplexMag(spectrum[k]) / halfLength * in.gain /
                                  1.4142135623731);
}

float FundamentalRatio(const ZData& Z, int h)
{
    float fundamental = Z[1];
    // A Z[1] below 1e-7 is replaced by 1e-6, so the ratio stays finite.
    if (fundamental < 0.0000001f)
        fundamental = 0.000001f;
    return Z[h] / fundamental;
}

float PercentOfFundamental(const ZData& Z, int h) { return FundamentalRatio(Z, h) * 100.0f; }

} // namespace analysis
