/*
 * Builds one heap-allocated test measurement whose summary fields (frequencies, gains, RMS, peak
 * and phase values) and raw int16 waveforms describe the same signals, so a view can be checked
 * against either.
 */
#pragma once
#include <cmath>
#include <memory>

#include "protocol/SamplingData.h"

namespace liveview_test {

// A balanced three-phase 3P4W measurement at 50 Hz: 230 V and 5 A RMS, currents 30
// degrees behind their voltages, two periods in the 512 samples of each signal.
inline std::unique_ptr<protocol::SamplingDataType> ThreePhaseMeasurement()
{
    auto d = std::make_unique<protocol::SamplingDataType>();
    d->Wiring = 2;
    d->U1_Frequency = d->U2_Frequency = d->U3_Frequency = 50.0f;
    d->SamplingNumber = 512;
    d->N = 256;
    d->U1Gene = d->U2Gene = d->U3Gene = 0.01f;
    d->I1Gene = d->I2Gene = d->I3Gene = 0.001f;
    d->U1_rms = d->U2_rms = d->U3_rms = 230.0f;
    d->I1_rms = d->I2_rms = d->I3_rms = 5.0f;
    d->U1_peak = d->U2_peak = d->U3_peak = 325.3f;
    d->I1_peak = d->I2_peak = d->I3_peak = 7.07f;
    d->U1_Phase = 0, d->U2_Phase = -120, d->U3_Phase = 120;
    d->I1_Phase = -30, d->I2_Phase = -150, d->I3_Phase = 90;
    d->Time_Stamp = 1234.5f;
    d->TestTime = 46000.5;
    const double pi = std::acos(-1.0);
    // The three arrays below are read by the same index s, so their orders must match: U1, I1, U2,
    // I2, U3, I3.
    std::int16_t* waves[] = {d->u1_Sampling, d->i1_Sampling, d->u2_Sampling,
                               d->i2_Sampling, d->u3_Sampling, d->i3_Sampling};
    const double phase[] = {0, -30, -120, -150, 120, 90};
    // Raw amplitudes times the gains give the peaks: 32530 x 0.01 = 325.3 V and 7070 x 0.001 =
    // 7.07 A; 325.3 / sqrt 2 is 230.0 V RMS.
    const double amplitude[] = {32530, 7070, 32530, 7070, 32530, 7070};
    for (int s = 0; s < 6; ++s)
        for (int k = 0; k < protocol::kSamplesPerSignal; ++k)
            waves[s][k] = static_cast<std::int16_t>(
                std::lround(amplitude[s] * std::sin(2 * pi * k / 256 + phase[s] * pi / 180)));
    return d;
}

} // namespace liveview_test
