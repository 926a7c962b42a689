/*
 * Checks ForwardFFT against a direct double-precision DFT for every length from 1 to 64 and some
 * larger ones. It also checks that in-place and separate output agree bit for bit and that the
 * source stays untouched. Further tests pin down the factor order, the kernel constants, the error
 * for prime factors above 1021, length zero, and lengths revisited after many others.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis/FFTs.h"

using namespace analysis;

namespace {

std::vector<TComplex> RandomSeries(int n, unsigned seed)
{
    // Seeded, so each length gets the same series on every run.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<TComplex> x(n);
    for (TComplex& c : x)
        c = Complex(dist(gen), dist(gen));
    return x;
}

struct DComplex {
    double re, im;
};

// Direct DFT in double precision, the reference.
std::vector<DComplex> DirectDFT(const std::vector<TComplex>& x)
{
    const int n = static_cast<int>(x.size());
    std::vector<double> cosT(n), sinT(n);
    for (int i = 0; i < n; ++i) {
        cosT[i] = std::cos(2.0 * std::numbers::pi * i / n);
        sinT[i] = std::sin(2.0 * std::numbers::pi * i / n);
    }
    std::vector<DComplex> y(n);
    for (int k = 0; k < n; ++k) {
        double re = 0, im = 0;
        for (int j = 0; j < n; ++j) {
            // The angle for sample j and bin k repeats with period n, so j*k mod n picks its table
            // entry; the product is taken in long long so it cannot overflow int.
            const int e = static_cast<int>(static_cast<long long>(j) * k % n);
            // x * exp(-i angle)
            re += x[j].Re * cosT[e] + x[j].Im * sinT[e];
            im += x[j].Im * cosT[e] - x[j].Re * sinT[e];
        }
        y[k] = {re, im};
    }
    return y;
}

double Norm(const std::vector<TComplex>& x)
{
    double s = 0;
    for (const TComplex& c : x)
        s += double(c.Re) * c.Re + double(c.Im) * c.Im;
    return std::sqrt(s);
}

// Largest error of any bin relative to the input's norm, in units of the single epsilon.
double ErrorInUlps(const std::vector<TComplex>& x, const std::vector<TComplex>& y)
{
    const std::vector<DComplex> ref = DirectDFT(x);
    double worst = 0;
    for (std::size_t k = 0; k < x.size(); ++k)
        worst = std::max(worst, std::hypot(y[k].Re - ref[k].re, y[k].Im - ref[k].im));
    // The worst absolute bin error divided by the input norm times the float epsilon (about
    // 1.19e-7): an error of 1.19e-5 on an input of norm 10 scores 10.
    return worst / (Norm(x) * std::numeric_limits<float>::epsilon());
}

// Allowed error in epsilons of the input norm. The radix kernels stay within a few; the
// general kernel sums (p - 1) / 2 products per output for a prime p, so its error grows
// like sqrt(p) (1021 gives about 15). Tight enough to catch a wrong twiddle, kernel
// constant or ordering.
double Tolerance(int n)
{
    int largestPrime = 1;
    // Trial division keeps the last factor found, the largest: 1000 = 2^3 5^3 gives 5 and a
    // tolerance of about 10.2, the prime 1021 gives about 40, and n = 1 skips the loop and gives
    // 9.
    for (int m = n, d = 2; m > 1; ++d)
        for (; m % d == 0; m /= d)
            largestPrime = d;
    return 8.0 + std::sqrt(static_cast<double>(largestPrime));
}

std::vector<int> LengthsToCheck()
{
    std::vector<int> lengths;
    for (int n = 1; n <= 64; ++n)
        lengths.push_back(n);
    // Seventy-two lengths in all; 1021 and 2042 = 2 * 1021 have a large prime factor, and 1155 = 3
    // * 5 * 7 * 11 mixes four odd factors.
    for (int n : {128, 256, 512, 1000, 1021, 2042, 7 * 128, 3 * 5 * 7 * 11})
        lengths.push_back(n);
    return lengths;
}

} // namespace

class FFTLength : public ::testing::TestWithParam<int> {};

TEST_P(FFTLength, MatchesADirectTransformInDoublePrecision)
{
    const int n = GetParam();
    const std::vector<TComplex> x = RandomSeries(n, 1000u + n);
    std::vector<TComplex> y(n);
    ForwardFFT(x.data(), y.data(), n);
    const double err = ErrorInUlps(x, y);
    EXPECT_LT(err, Tolerance(n)) << "n = " << n;
}

TEST_P(FFTLength, SameArrayForSourceAndDestGivesTheSameResult)
{
    const int n = GetParam();
    const std::vector<TComplex> x = RandomSeries(n, 7u * n);
    std::vector<TComplex> apart(n);
    ForwardFFT(x.data(), apart.data(), n);
    std::vector<TComplex> inPlace = x;
    ForwardFFT(inPlace.data(), inPlace.data(), n);
    // memcmp demands the same bits, not merely close values.
    EXPECT_EQ(0, std::memcmp(apart.data(), inPlace.data(), n * sizeof(TComplex)));
}

TEST_P(FFTLength, LeavesTheSourceUnchanged)
{
    const int n = GetParam();
    const std::vector<TComplex> x = RandomSeries(n, 3u * n);
    const std::vector<TComplex> copy = x;
    std::vector<TComplex> y(n);
    ForwardFFT(x.data(), y.data(), n);
    EXPECT_EQ(0, std::memcmp(x.data(), copy.data(), n * sizeof(TComplex)));
}

INSTANTIATE_TEST_SUITE_P(Lengths, FFTLength, ::testing::ValuesIn(LengthsToCheck()));

TEST(FFTs, FactorisesWithTheRadixTableFirst)
{
    struct Case {
        int n;
        std::vector<int> factors;
    };
    const Case cases[] = {
        {1, {1}},
        {2, {2}},
        {16, {4, 4}},              // 8, 2 become 4, 4
        {128, {4, 4, 8}},          // 8, 8, 2 become 8, 4, 4
        {256, {4, 8, 8}},
        {512, {8, 8, 8}},
        {1000, {10, 10, 10}},
        {7 * 128, {7, 4, 4, 8}},
        {20, {2, 10}},             // no 8 before the 2: it stays
        {3 * 5 * 7 * 11, {11, 7, 3, 5}},
        {49, {7, 7}},
        {1021, {1021}},
        {2042, {1021, 2}},
        {1031, {1031}},
    };
    // The whole vector is compared, so the order of the factors matters as much as their values.
    for (const Case& c : cases)
        EXPECT_EQ(Factorize(c.n), c.factors) << "n = " << c.n;
}

TEST(FFTs, KernelConstantsMatchTheirDefinitions)
{
    // u is 2π/5; for example c31 = cos(2π/3) - 1 = -1.5 and c8 = 1/√2 ≈ 0.7071068.
    const double u = 2 * std::numbers::pi / 5;
    const struct {
        const char* name;
        float value;
        double definition;
    } cases[] = {
        {"c31", c31, std::cos(2 * std::numbers::pi / 3) - 1},
        {"c32", c32, std::sin(2 * std::numbers::pi / 3)},
        {"c51", c51, (std::cos(u) + std::cos(2 * u)) / 2 - 1},
        {"c52", c52, (std::cos(u) - std::cos(2 * u)) / 2},
        {"c53", c53, -std::sin(u)},
        {"c54", c54, -(std::sin(u) + std::sin(2 * u))},
        {"c55", c55, std::sin(u) - std::sin(2 * u)},
        {"c8", c8, 1 / std::sqrt(2.0)},
    };
    // Within one unit of the seventh decimal, as the constants are written.
    for (const auto& c : cases)
        EXPECT_NEAR(c.value, c.definition, 1.5e-7) << c.name;
}

TEST(FFTs, APrimeFactorAbove1021RaisesTheMathErrorAndWritesNothing)
{
    // 1031 is prime, so each length has a prime factor above 1021, the last as its square with
    // over a million points.
    for (int n : {1031, 2 * 1031, 1031 * 1031}) {
        const std::vector<TComplex> x = RandomSeries(n, 5);
        // Filled with -7 + 7i, so any bin the failed call wrote would differ; an exception of
        // another type is not caught and fails the test.
        std::vector<TComplex> y(n, Complex(-7.0f, 7.0f));
        try {
            ForwardFFT(x.data(), y.data(), n);
            ADD_FAILURE() << "no error for n = " << n;
        } catch (const EMathError& e) {
            EXPECT_STREQ(e.what(), "Prime factor for FFT length too large. Change value for "
                                   "cMaxPrimeFactor in FFTs unit");
        }
        for (const TComplex& c : y)
            ASSERT_TRUE(c.Re == -7.0f && c.Im == 7.0f) << "n = " << n;
    }
}

TEST(FFTs, LengthZeroDoesNothing)
{
    // One-element arrays give valid pointers even though length zero must touch neither.
    TComplex x[1] = {{1.0f, 2.0f}};
    TComplex y[1] = {{5.0f, 6.0f}};
    ForwardFFT(x, y, 0);
    EXPECT_EQ(y[0].Re, 5.0f);
    EXPECT_EQ(y[0].Im, 6.0f);
}

TEST(FFTs, ManyLengthsInTurnStillTransformCorrectly)
{
    // More lengths than the plan cache keeps, revisited: evicted plans are rebuilt.
    for (int round = 0; round < 2; ++round)
        for (int n = 100; n < 140; ++n) {
            // Seeding with n gives both rounds the same input for each length, and ASSERT ends the
            // test at its first failing length.
            const std::vector<TComplex> x = RandomSeries(n, n);
            std::vector<TComplex> y(n);
            ForwardFFT(x.data(), y.data(), n);
            ASSERT_LT(ErrorInUlps(x, y), Tolerance(n)) << "n = " << n << " round " << round;
        }
}
