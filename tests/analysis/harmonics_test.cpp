/*
 * Tests the harmonic analysis of one measurement record. Each test builds a zeroed record, writes
 * a sine into one signal's raw samples, and runs HarmonicAnalysis for a page index. Pages map two
 * at a time onto U1, I1, U2, I2, U3 and I3, and pages outside 0 to 11 select no input. Entry 0 of
 * the spectrum holds the DC magnitude and entry k holds the RMS of harmonic k. The helpers for
 * percentage of fundamental and for analysis length are checked on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "analysis/Harmonics.h"

using namespace analysis;
using protocol::SamplingDataType;

namespace {

// Builds a record with N as given, SamplingNumber 512 and every gain 1, so each raw sample is also
// its scaled value.
std::unique_ptr<SamplingDataType> EmptyMeasurement(int N)
{
    auto d = std::make_unique<SamplingDataType>();
    // Clears every byte, so every sample array and spectrum starts at zero before a test fills one
    // signal.
    std::memset(d.get(), 0, sizeof *d);
    d->N = static_cast<std::uint16_t>(N);
    d->SamplingNumber = 512;
    d->U1Gene = d->I1Gene = d->U2Gene = d->I2Gene = d->U3Gene = d->I3Gene = 1.0f;
    return d;
}

struct Input {
    std::int16_t* samples;
    float* gain;
};

// page / 2 picks the signal. For example, page 7 gives 3, which is I2. Results of 5 and above fall
// to I3.
Input InputOf(SamplingDataType& d, int page)
{
    switch (page / 2) {
    case 0: return {d.u1_Sampling, &d.U1Gene};
    case 1: return {d.i1_Sampling, &d.I1Gene};
    case 2: return {d.u2_Sampling, &d.U2Gene};
    case 3: return {d.i2_Sampling, &d.I2Gene};
    case 4: return {d.u3_Sampling, &d.U3Gene};
    default: return {d.i3_Sampling, &d.I3Gene};
    }
}

// Raw samples offset + amplitude * sin(2 pi harmonic n / period) for all 512 samples.
void FillSine(std::int16_t* s, int period, double amplitude, double offset, int harmonic = 1)
{
    // Writes all kSamplesPerSignal samples, so a period shorter than that repeats. For example,
    // period 128 at n = 32 gives offset + amplitude. Amplitude plus offset must fit in int16.
    for (int n = 0; n < protocol::kSamplesPerSignal; ++n)
        s[n] = static_cast<std::int16_t>(
            std::lround(offset + amplitude * std::sin(2.0 * std::numbers::pi * harmonic * n / period)));
}

// True only when every entry is exactly 0.0f, so -1 or 1 left over from a fill counts as not zero.
bool AllZero(const ZData& z)
{
    for (float v : z)
        if (v != 0.0f)
            return false;
    return true;
}

} // namespace

TEST(Harmonics, PagesSelectTheirInput)
{
    const HarmonicInput expected[] = {HarmonicInput::U1, HarmonicInput::U1, HarmonicInput::I1,
                                      HarmonicInput::I1, HarmonicInput::U2, HarmonicInput::U2,
                                      HarmonicInput::I2, HarmonicInput::I2, HarmonicInput::U3,
                                      HarmonicInput::U3, HarmonicInput::I3, HarmonicInput::I3};
    // Each pair of pages shares one input, in the order U1, I1, U2, I2, U3, I3.
    for (int page = 0; page < 12; ++page)
        EXPECT_EQ(InputOfPage(page), expected[page]) << page;
    for (int page : {-1, 12, 255})
        EXPECT_EQ(InputOfPage(page), HarmonicInput::None) << page;
}

// A sine of peak A after the gain plus a constant D, on every page's input, over the
// period lengths the instrument uses and the limits either side.
TEST(Harmonics, SineGivesItsRmsAtEntryOneAndTheOffsetAtEntryZero)
{
    struct Case {
        int N;          // as in the record
        int period;     // samples the sine's period really spans
        double raw;     // raw peak
        double offset;  // raw offset
        float gain;
    };
    const Case cases[] = {
        {256, 256, 10000, 0, 0.02f},
        {256, 256, 8000, -1500, 0.5f}, // negative DC reads as its magnitude
        {128, 128, 12000, 700, 0.001f},
        {512, 512, 9000, 300, 2.0f},
        {0, 128, 10000, -200, 1.0f},   // N below 128 analyses 128 samples
        {100, 128, 10000, 0, 1.0f},
        {1000, 512, 10000, 250, 1.0f}, // N above the 512 samples held analyses 512
    };
    // Every case runs on all 12 pages, so each of the six signals is checked twice.
    for (const Case& c : cases)
        for (int page = 0; page < 12; ++page) {
            auto d = EmptyMeasurement(c.N);
            const Input in = InputOf(*d, page);
            FillSine(in.samples, c.period, c.raw, c.offset);
            *in.gain = c.gain;
            ZData u, i;
            // Filling both spectra with -1 shows any entry the analysis fails to write, including
            // the whole spectrum of the other kind.
            u.fill(-1.0f);
            i.fill(-1.0f);
            HarmonicAnalysis(*d, page, u, i);
            // An even page / 2 is a voltage signal, which is pages 0, 1, 4, 5, 8 and 9.
            const bool voltage = (page / 2) % 2 == 0;
            const ZData& z = voltage ? u : i;
            // For the case with raw 8000, offset -1500 and gain 0.5: A = 4000 and D = 750. Entry 1
            // is then expected near 2828.4, within 0.4.
            const double A = c.raw * c.gain, D = std::abs(c.offset * c.gain);
            SCOPED_TRACE(testing::Message() << "N " << c.N << " page " << page);
            EXPECT_NEAR(z[1], A / std::sqrt(2.0), A * 1e-4);
            EXPECT_NEAR(z[0], D, A * 1e-4);
            // Bins past L / 2 mirror those below it: bin L - 1 is the fundamental again.
            for (int k = 2; k < std::min(kZDataFilled, c.period - 1); ++k)
                ASSERT_LT(z[k], A * 1e-3) << "k " << k;
            // Entries from kZDataFilled up to kZDataLength must be overwritten with exactly zero.
            for (int k = kZDataFilled; k < kZDataLength; ++k)
                ASSERT_EQ(z[k], 0.0f) << "k " << k;
            EXPECT_TRUE(AllZero(voltage ? i : u));
        }
}

TEST(Harmonics, EntryKIsHarmonicK)
{
    auto d = EmptyMeasurement(256);
    // Seven cycles over 256 samples at unit gain put the peak 5000 into entry 7, as an RMS of
    // about 3535.5.
    FillSine(d->u2_Sampling, 256, 5000, 0, 7);
    ZData u, i;
    // Page 5 gives 5 / 2 = 2, which is U2.
    HarmonicAnalysis(*d, 5, u, i);
    EXPECT_NEAR(u[7], 5000 / std::sqrt(2.0), 0.5);
    EXPECT_LT(u[1], 0.5);
}

TEST(Harmonics, AllZeroInputGivesZerosEverywhere)
{
    auto d = EmptyMeasurement(256);
    for (int page = 0; page < 12; ++page) {
        ZData u, i;
        u.fill(1.0f);
        i.fill(1.0f);
        HarmonicAnalysis(*d, page, u, i);
        EXPECT_TRUE(AllZero(u)) << page;
        EXPECT_TRUE(AllZero(i)) << page;
        const ZData& z = (page / 2) % 2 == 0 ? u : i;
        for (int h = 0; h < kZDataLength; ++h)
            ASSERT_EQ(PercentOfFundamental(z, h), 0.0f) << "page " << page << " h " << h;
    }
}

TEST(Harmonics, AnIndexSelectingNoInputLeavesBothSpectraZero)
{
    auto d = EmptyMeasurement(256);
    for (int page = 0; page < 12; ++page)
        FillSine(InputOf(*d, page).samples, 256, 1000, 100);
    // These pages select no input, yet both spectra filled with 1 must be cleared even though
    // every signal holds a sine.
    for (int page : {-1, 12, 13, 1000}) {
        ZData u, i;
        u.fill(1.0f);
        i.fill(1.0f);
        HarmonicAnalysis(*d, page, u, i);
        EXPECT_TRUE(AllZero(u)) << page;
        EXPECT_TRUE(AllZero(i)) << page;
    }
}

TEST(Harmonics, PercentageOfFundamentalRaisesATinyFundamental)
{
    struct Case {
        float fundamental, entry, percent;
    };
    // Percent is entry / fundamental * 100, and a fundamental below 0.0000001 is raised to
    // 0.000001. For example, 0.000002 over the raised 0.000001 gives 200.
    const Case cases[] = {
        {200.0f, 50.0f, 25.0f},
        {200.0f, 200.0f, 100.0f},
        {0.0f, 0.0f, 0.0f},
        {0.0f, 0.000002f, 200.0f},        // raised to 0.000001
        {0.00000005f, 0.000001f, 100.0f}, // below 0.0000001: raised
        {0.0000002f, 0.0000001f, 50.0f},  // not below: kept
    };
    for (const Case& c : cases) {
        // Value-initialising zeroes every entry, so only entries 1 and 9 are set.
        ZData z{};
        z[1] = c.fundamental;
        z[9] = c.entry;
        EXPECT_FLOAT_EQ(PercentOfFundamental(z, 9), c.percent) << c.fundamental << " " << c.entry;
        // FundamentalRatio is the same quotient without the factor 100.
        EXPECT_FLOAT_EQ(FundamentalRatio(z, 9), c.percent / 100.0f);
    }
}

TEST(Harmonics, AnalysisLengthIsHeldBetween128And512)
{
    // Lengths below 128 rise to 128, lengths above 512 fall to 512, and values in between, such as
    // 500, are kept.
    const int cases[][2] = {{0, 128}, {127, 128}, {128, 128}, {256, 256}, {500, 500},
                            {512, 512}, {513, 512}, {65535, 512}};
    for (const auto& c : cases)
        EXPECT_EQ(AnalysisLength(c[0]), c[1]) << c[0];
}
