/*
 * Produces the simulated measurement block. MeasureBlock samples the three-phase source over one
 * record, routes the values to the three input channels by wiring mode, picks a range per signal
 * automatically or from the locked setting, and quantizes to 16-bit counts with optional noise.
 * The reported figures (RMS, peak, DC, harmonics, THD, angles, powers, line voltages) are then
 * computed back from those stored counts and gains, so they agree with what the same samples
 * yield. ByWiring, CurrentRange and RangeGain are also used by the recording path, and the DFT
 * twiddle table is built once and reused.
 */
#include "sim/Measurement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace sim {

namespace {

constexpr int kN = protocol::kSamplesPerSignal; // 512 = two periods
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kFullScaleCounts = 30000.0;
constexpr double kClipCounts = 32767.0;
constexpr double kAutoPeakLimit = 31000.0; // counts a signal's peak may reach on an automatic range
constexpr double kAutoRmsLimit = 1.05;     // a range is good up to 105 % of its nominal value

// Table of e^(-2πin/N), built on first use; initialization of a static local is thread-safe since
// C++11.
const std::array<std::complex<double>, kN>& Twiddles()
{
    static const auto table = [] {
        std::array<std::complex<double>, kN> t{};
        for (int n = 0; n < kN; ++n)
            t[n] = std::polar(1.0, -kTwoPi * n / kN);
        return t;
    }();
    return table;
}

// Maps any angle into (-180, 180]: -190 becomes 170, and 540 becomes 180.
double NormalizeDeg(double deg)
{
    deg = std::fmod(deg, 360.0);
    if (deg <= -180.0)
        deg += 360.0;
    if (deg > 180.0)
        deg -= 360.0;
    return deg;
}

struct Channel {
    std::array<double, kN> u{}, i{}; // analog values at the terminals (secondary side)
};

// Writes sample k of every channel from one instant of the source.
void Route(std::uint8_t wiring, const PhaseValues& v, int k, std::array<Channel, 3>& ch)
{
    const ChannelValues c = ByWiring(wiring, v);
    for (int p = 0; p < 3; ++p) {
        ch[p].u[k] = c.u[p];
        ch[p].i[k] = c.i[p];
    }
}

struct Stats {
    double rms = 0, peak = 0;
};

// RMS and absolute peak over the whole record, the two figures that the range choice tests.
Stats StatsOf(const std::array<double, kN>& x)
{
    Stats s;
    double sum = 0;
    for (double v : x) {
        sum += v * v;
        s.peak = std::max(s.peak, std::fabs(v));
    }
    s.rms = std::sqrt(sum / kN);
    return s;
}

// Returns the first step whose range holds the signal on both tests, RMS within 105 % of the range
// and peak within 31000 counts at that range's gain; when no step passes, it returns the last
// step. With a 20 A top, a 3 A sine fails the 2 A step (3 > 2.1) and takes the 4 A step, where its
// 4.24 A peak is 15000 counts.
int AutoStep(const Stats& s, int steps, auto rangeOf)
{
    for (int step = 0; step < steps; ++step) {
        const double range = rangeOf(step);
        if (s.rms <= range * kAutoRmsLimit && s.peak / RangeGain(range) <= kAutoPeakLimit)
            return step;
    }
    return steps - 1;
}

// Quantizes analog values to raw counts; returns true when a sample clipped.
bool Quantize(const std::array<double, kN>& x, double gain, std::mt19937* noise, std::int16_t* raw)
{
    std::normal_distribution<double> jitter(0.0, 1.2);
    bool clipped = false;
    for (int n = 0; n < kN; ++n) {
        // Noise of 1.2 counts standard deviation is added before clipping, and only when a
        // generator is given.
        double c = x[n] / gain + (noise ? jitter(*noise) : 0.0);
        if (c > kClipCounts || c < -kClipCounts) {
            clipped = true;
            c = std::clamp(c, -kClipCounts, kClipCounts);
        }
        raw[n] = static_cast<std::int16_t>(std::lround(c));
    }
    return clipped;
}

float F(double v) { return static_cast<float>(v); }

} // namespace

ChannelValues ByWiring(std::uint8_t wiring, const PhaseValues& phases)
{
    // Works on a copy, so the zero-sequence removal leaves the caller's values untouched.
    PhaseValues v = phases;
    if (wiring == 1 || wiring == 3) {
        // A three-wire load has no neutral: its line currents sum to zero.
        const double zero = (v.i[0] + v.i[1] + v.i[2]) / 3.0;
        for (double& i : v.i)
            i -= zero;
    }
    ChannelValues c;
    switch (wiring) {
    case 0: // 1P2W: channel 1 only
        c.u[0] = v.u[0];
        c.i[0] = v.i[0];
        break;
    case 1: // 3P3W, two-wattmeter: channel 1 = (Uab, Ia), channel 3 = (Ucb, Ic)
        c.u[0] = v.u[0] - v.u[1];
        c.i[0] = v.i[0];
        c.u[2] = v.u[2] - v.u[1];
        c.i[2] = v.i[2];
        break;
    case 3: // 3P3W with 3 PT and 3 CT: line voltages Uab, Ubc, Uca with Ia, Ib, Ic
        c.u[0] = v.u[0] - v.u[1];
        c.u[1] = v.u[1] - v.u[2];
        c.u[2] = v.u[2] - v.u[0];
        for (int p = 0; p < 3; ++p)
            c.i[p] = v.i[p];
        break;
    default: // 3P4W: phase voltages and line currents
        for (int p = 0; p < 3; ++p) {
            c.u[p] = v.u[p];
            c.i[p] = v.i[p];
        }
        break;
    }
    return c;
}

double CurrentRange(std::uint16_t maxAmperes, int step)
{
    static constexpr double kDivisors[kCurrentSteps] = {200, 100, 50, 20, 10, 5, 2, 1};
    // A maxAmperes of 0 falls back to a 20 A top, and step is clamped, so the ranges run from
    // top/200 at step 0 to top at the last step; with a 20 A top, step 3 gives 1 A.
    const double top = maxAmperes ? maxAmperes : 20;
    return top / kDivisors[std::clamp(step, 0, kCurrentSteps - 1)];
}

// The range's RMS times √2 gives its peak, and 1.5 times that peak maps to 30000 counts. A 100 V
// range has a gain of 100 × 1.414 × 1.5 / 30000 ≈ 0.00707 V per count, so its own peak sits at
// 20000 counts.
double RangeGain(double rangeRms) { return rangeRms * std::numbers::sqrt2 * 1.5 / kFullScaleCounts; }

SignalFigures AnalyzeSignal(const std::int16_t* raw, double gain, bool thdR)
{
    SignalFigures f;
    double sum = 0, sumSq = 0, peak = 0;
    for (int n = 0; n < kN; ++n) {
        const double v = raw[n] * gain;
        sum += v;
        sumSq += v * v;
        peak = std::max(peak, std::fabs(v));
    }
    f.dc = sum / kN;
    f.rms = std::sqrt(sumSq / kN);
    f.peak = peak;
    // Crest and THD are 0 for a silent signal instead of dividing by zero; harmonic 0 holds the DC
    // magnitude.
    f.crest = f.rms > 0 ? f.peak / f.rms : 0;
    f.harmonicRms[0] = std::fabs(f.dc);

    // Two periods in the record: harmonic h sits in bin 2h.
    const auto& w = Twiddles();
    double distortion = 0, total = 0;
    for (int h = 1; h <= kHarmonics; ++h) {
        std::complex<double> acc;
        // The DFT runs on integer counts and scales once. For a sine of A counts in bin 2h, |acc|
        // is A × N / 2, so 2 × gain / N turns it into the peak in units, and dividing by √2 gives
        // the RMS.
        for (int n = 0; n < kN; ++n)
            acc += static_cast<double>(raw[n]) * w[(2 * h * n) % kN];
        const std::complex<double> phasor = acc * (2.0 * gain / kN);
        f.harmonicRms[h] = std::abs(phasor) / std::numbers::sqrt2;
        if (h == 1)
            f.fundamental = phasor;
        else
            distortion += f.harmonicRms[h] * f.harmonicRms[h];
        total += f.harmonicRms[h] * f.harmonicRms[h];
    }
    // With thdR the reference is the combined RMS of harmonics 1 to kHarmonics; otherwise it is
    // the fundamental alone.
    const double base = thdR ? std::sqrt(total) : f.harmonicRms[1];
    f.thd = base > 0 ? std::sqrt(distortion) / base : 0;
    return f;
}

double MeanProduct(const std::int16_t* a, double gainA, const std::int16_t* b, double gainB)
{
    double sum = 0;
    // Sums integer products and applies both gains once at the end; the mean of u × i is the
    // active power.
    for (int n = 0; n < kN; ++n)
        sum += static_cast<double>(a[n]) * b[n];
    return sum / kN * gainA * gainB;
}

double RmsOfDifference(const std::int16_t* a, double gainA, const std::int16_t* b, double gainB)
{
    double sum = 0;
    for (int n = 0; n < kN; ++n) {
        const double d = a[n] * gainA - b[n] * gainB;
        sum += d * d;
    }
    return std::sqrt(sum / kN);
}

double RelativeAngleDeg(std::complex<double> x, std::complex<double> reference)
{
    // A zero phasor has no angle, so when either phasor is zero the result is 0 degrees.
    if (std::abs(x) == 0 || std::abs(reference) == 0)
        return 0;
    return NormalizeDeg((std::arg(x) - std::arg(reference)) * 180.0 / std::numbers::pi);
}

void MeasureBlock(const ThreePhaseSource& source, const protocol::Instrument_SetDataType& settings, double now,
                  std::mt19937* noise, protocol::SamplingDataType& out)
{
    const double f = source.FrequencyAt(now);
    const double shift = source.Config().phaseShiftDeg * std::numbers::pi / 180.0;

    // Sampling starts on a rising zero crossing of the trigger signal's fundamental
    // (voltage or current of channel 1); with the DC trigger it runs free.
    double theta0 = source.PhaseAt(now);
    if (settings.Trigger == 1 || settings.Trigger == 2)
        theta0 = -std::numbers::pi / 2;
    else if (settings.Trigger == 3 || settings.Trigger == 4)
        theta0 = shift - std::numbers::pi / 2;

    std::array<Channel, 3> ch{};
    for (int k = 0; k < kN; ++k) {
        // Each sample advances 1/kSamplesPerPeriod of a period, both in time and in the phase
        // handed to the source.
        const double t = now + k / (kSamplesPerPeriod * f);
        Route(settings.Wiring, source.ValuesAtPhase(theta0 + kTwoPi * k / kSamplesPerPeriod, t), k, ch);
    }

    // Clears kMeasurementBlockBytes of out, so fields not set below, such as the line voltages in
    // single-phase wiring, read as zero.
    std::memset(&out, 0, protocol::kMeasurementBlockBytes);
    const bool manual = settings.LockRangeSwitch != 0;
    const bool thdR = settings.ThdArithmetic == 1;
    const double pt = settings.PT, ct = settings.CT;
    // ranges and gains index the struct's range bytes and gain floats as arrays, which needs them
    // to lie consecutively in u1, i1, u2, i2, u3, i3 order; samples uses the same order.
    std::uint8_t* ranges = &out.U1_Range;
    float* gains = &out.U1Gene;
    std::int16_t* samples[6] = {out.u1_Sampling, out.i1_Sampling, out.u2_Sampling,
                                out.i2_Sampling, out.u3_Sampling, out.i3_Sampling};
    bool uOverflow = false, iOverflow = false;
    for (int c = 0; c < 3; ++c) {
        auto vRange = [](int s) { return kVoltageRanges[s]; };
        auto aRange = [&](int s) { return CurrentRange(settings.Mode, s); };
        // A locked range uses the configured band, clamped to the highest step.
        const int vStep = manual ? std::min<int>(settings.LockRangeVolBand, kVoltageSteps - 1)
                                 : AutoStep(StatsOf(ch[c].u), kVoltageSteps, vRange);
        const int aStep = manual ? std::min<int>(settings.LockRangeAmpBand, kCurrentSteps - 1)
                                 : AutoStep(StatsOf(ch[c].i), kCurrentSteps, aRange);
        const double gu = RangeGain(vRange(vStep)), gi = RangeGain(aRange(aStep));
        uOverflow |= Quantize(ch[c].u, gu, noise, samples[2 * c]);
        iOverflow |= Quantize(ch[c].i, gi, noise, samples[2 * c + 1]);
        ranges[2 * c] = static_cast<std::uint8_t>(vStep);
        ranges[2 * c + 1] = static_cast<std::uint8_t>(aStep);
        // The transformer ratios scale what the instrument reports.
        gains[2 * c] = F(gu * pt);
        gains[2 * c + 1] = F(gi * ct);
    }

    // Everything below is computed from the samples and gains just stored, as the
    // program will see them.
    SignalFigures uf[3], inf[3];
    for (int c = 0; c < 3; ++c) {
        uf[c] = AnalyzeSignal(samples[2 * c], gains[2 * c], thdR);
        inf[c] = AnalyzeSignal(samples[2 * c + 1], gains[2 * c + 1], thdR);
    }
    // Every angle is relative to channel 1's voltage fundamental.
    const std::complex<double> reference = uf[0].fundamental;
    float* block = &out.U1_rms; // 18 singles per channel
    double p[3], s[3], q[3];
    for (int c = 0; c < 3; ++c) {
        float* b = block + 18 * c;
        const SignalFigures& u = uf[c];
        const SignalFigures& i = inf[c];
        p[c] = MeanProduct(samples[2 * c], gains[2 * c], samples[2 * c + 1], gains[2 * c + 1]);
        s[c] = u.rms * i.rms;
        // Q's magnitude comes from S² − P², clamped at zero because quantization can push P above
        // S, and its sign comes from the fundamental phasors; S 100 and P 80 give |Q| 60.
        const double sign = std::imag(u.fundamental * std::conj(i.fundamental)) < 0 ? -1.0 : 1.0;
        q[c] = sign * std::sqrt(std::max(0.0, s[c] * s[c] - p[c] * p[c]));
        const double values[18] = {u.rms,
                                   u.peak,
                                   u.dc,
                                   u.rms > 0 ? f : 0.0,
                                   u.crest,
                                   u.thd,
                                   RelativeAngleDeg(u.fundamental, reference),
                                   i.rms,
                                   i.peak,
                                   i.dc,
                                   RelativeAngleDeg(i.fundamental, reference),
                                   i.crest,
                                   i.thd,
                                   p[c],
                                   s[c],
                                   q[c],
                                   s[c] > 0 ? p[c] / s[c] : 0.0,
                                   i.rms > 0 ? u.rms / i.rms : 0.0};
        for (int k = 0; k < 18; ++k)
            b[k] = F(values[k]);
    }

    double P = 0, Q = 0, S = 0;
    switch (settings.Wiring) {
    case 0:
        P = p[0], Q = q[0], S = s[0];
        break;
    case 1: // two wattmeters on channels 1 and 3
        P = p[0] + p[2];
        Q = q[0] + q[2];
        // Two-wattmeter apparent power is the sum of both channels' line-voltage × line-current
        // products, scaled by √3 / 2.
        S = std::sqrt(3.0) / 2.0 * (s[0] + s[2]);
        break;
    case 3: { // two wattmeters referenced to phase b: Uab x Ia + Ucb x Ic, with Ucb = -Ubc
        P = MeanProduct(out.u1_Sampling, out.U1Gene, out.i1_Sampling, out.I1Gene) -
            MeanProduct(out.u2_Sampling, out.U2Gene, out.i3_Sampling, out.I3Gene);
        const auto fq = [](const SignalFigures& u, const SignalFigures& i) {
            return std::imag(u.fundamental * std::conj(i.fundamental)) / 2.0;
        };
        Q = fq(uf[0], inf[0]) - fq(uf[1], inf[2]);
        S = std::hypot(P, Q);
        break;
    }
    default:
        P = p[0] + p[1] + p[2];
        Q = q[0] + q[1] + q[2];
        S = s[0] + s[1] + s[2];
        break;
    }
    out.ActivePower = F(P);
    out.ReactivePower = F(Q);
    out.ApparentPower = F(S);
    // The total power factor is 0 when S is 0.
    out.Total_PF = F(S > 0 ? P / S : 0.0);

    switch (settings.Wiring) {
    case 0:
        break;
    case 1: // channel 1 carries Uab, channel 3 Ucb; Uab - Ucb = Uac
        out.Uab = F(uf[0].rms);
        out.Ubc = F(uf[2].rms);
        out.Uac = F(RmsOfDifference(out.u1_Sampling, out.U1Gene, out.u3_Sampling, out.U3Gene));
        break;
    case 3:
        out.Uab = F(uf[0].rms);
        out.Ubc = F(uf[1].rms);
        out.Uac = F(uf[2].rms);
        break;
    default:
        // For 3P4W, line voltages come from sample-by-sample differences of the phase records,
        // each with its gain, rather than from phasors.
        out.Uab = F(RmsOfDifference(out.u1_Sampling, out.U1Gene, out.u2_Sampling, out.U2Gene));
        out.Uac = F(RmsOfDifference(out.u1_Sampling, out.U1Gene, out.u3_Sampling, out.U3Gene));
        out.Ubc = F(RmsOfDifference(out.u2_Sampling, out.U2Gene, out.u3_Sampling, out.U3Gene));
        break;
    }

    out.Time_Stamp = F(now);
    out.Auto_Range = settings.LockRangeSwitch;
    out.Wiring = settings.Wiring;
    out.Trigger = settings.Trigger;
    // Error bits: 0x80 means THD referenced to the total RMS, 1 a clipped voltage sample and 2 a
    // clipped current sample, on any channel.
    out.Error_code = static_cast<std::uint8_t>((thdR ? 0x80 : 0) | (uOverflow ? 1 : 0) | (iOverflow ? 2 : 0));
    out.SamplingNumber = kN;
    out.N = kSamplesPerPeriod;
    // The block's last 28 bytes: DC and harmonics 1..6 of channel 1's voltage (RMS).
    for (int h = 0; h < 7; ++h)
        out.Z1Vol[h] = F(uf[0].harmonicRms[h]);
}

} // namespace sim
