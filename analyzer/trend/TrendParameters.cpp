/*
 * Two parameter sets: the per-phase and total values of one measurement, and the harmonic
 * amplitudes of the six inputs. Each constructor builds the column list, and its extract writes
 * the values in the same order. A change to one must be matched in the other, or values land under
 * the wrong column.
 */
#include "analyzer/trend/TrendParameters.h"

#include "analysis/Harmonics.h"

namespace analyzer::trend {

MainParameters::MainParameters()
{
    // Eight columns for each of phases 1 to 3, then four totals: 3 x 8 + 4 = 28.
    for (int ph = 1; ph <= 3; ++ph) {
        const std::string n = std::to_string(ph);
        parameters_.insert(parameters_.end(), {{"U" + n, "V"},
                                               {"I" + n, "A"},
                                               {"P" + n, "W"},
                                               {"PF" + n, ""},
                                               {"THD-U" + n, "%"},
                                               {"THD-I" + n, "%"},
                                               {"CF-U" + n, ""},
                                               {"CF-I" + n, ""}});
    }
    parameters_.insert(parameters_.end(), {{"f", "Hz"}, {"P", "W"}, {"S", "VA"}, {"Q", "var"}});
}

void MainParameters::extract(const protocol::SamplingDataType& d, float* v) const
{
    // The instrument sends THD-F in tenths of a percent; the Parameter view shows x10.
    const auto phase = [&v](float u, float i, float p, float pf, float thdU, float thdI, float cfU,
                            float cfI) {
        v[0] = u, v[1] = i, v[2] = p, v[3] = pf, v[4] = thdU * 10, v[5] = thdI * 10, v[6] = cfU, v[7] = cfI;
        // Moves the output to the next phase's eight slots, so after three calls v points at index
        // 24, the first total.
        v += 8;
    };
    phase(d.U1_rms, d.I1_rms, d.CH1_ActivePower, d.CH1_PF, d.U1_thdF, d.I1_thdF, d.U1_CrestFactor,
          d.I1_CrestFactor);
    phase(d.U2_rms, d.I2_rms, d.CH2_ActivePower, d.CH2_PF, d.U2_thdF, d.I2_thdF, d.U2_CrestFactor,
          d.I2_CrestFactor);
    phase(d.U3_rms, d.I3_rms, d.CH3_ActivePower, d.CH3_PF, d.U3_thdF, d.I3_thdF, d.U3_CrestFactor,
          d.I3_CrestFactor);
    v[0] = d.U1_Frequency, v[1] = d.ActivePower, v[2] = d.ApparentPower, v[3] = d.ReactivePower;
}

HarmonicParameters::HarmonicParameters()
{
    static constexpr const char* kInputs[] = {"U1", "I1", "U2", "I2", "U3", "I3"};
    // Inputs alternate voltage and current, so odd indices take the unit A. Names run from "U1 H1"
    // to "I3 H50", giving 6 x 50 = 300 columns.
    for (int input = 0; input < 6; ++input)
        for (int h = 1; h <= kLastHarmonic; ++h)
            parameters_.push_back({std::string(kInputs[input]) + " H" + std::to_string(h), input % 2 ? "A" : "V"});
}

void HarmonicParameters::extract(const protocol::SamplingDataType& d, float* v) const
{
    analysis::ZData uz{}, iz{};
    for (int input = 0; input < 6; ++input) {
        // One page per input, twice its index. The analysis fills both results, and the one that
        // matches the page's input is read.
        const int page = 2 * input;
        analysis::HarmonicAnalysis(d, page, uz, iz);
        const analysis::ZData& z = analysis::IsVoltageInput(analysis::InputOfPage(page)) ? uz : iz;
        // Index h of the result is harmonic h, in the same 1 to 50 order the constructor names
        // them.
        for (int h = 1; h <= kLastHarmonic; ++h)
            *v++ = z[h];
    }
}

} // namespace analyzer::trend
