/*
 * Checks the complex helpers of analysis against values worked by hand, and the magnitude at both
 * ends of the single-precision range.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/Complexs.h"

using namespace analysis;

TEST(Complexs, ArithmeticFollowsTheComplexRules)
{
    const TComplex a = Complex(1.5f, -2.0f);
    const TComplex b = Complex(-0.5f, 4.0f);
    const TComplex sum = ComplexAdd(a, b), diff = ComplexSub(a, b), prod = ComplexMul(a, b);
    const TComplex scaled = ComplexScl(2.0f, a);
    EXPECT_EQ(sum.Re, 1.0f);
    EXPECT_EQ(sum.Im, 2.0f);
    EXPECT_EQ(diff.Re, 2.0f);
    EXPECT_EQ(diff.Im, -6.0f);
    // (1.5 - 2i)(-0.5 + 4i) = -0.75 + 8 + (6 + 1) i
    EXPECT_EQ(prod.Re, 7.25f);
    EXPECT_EQ(prod.Im, 7.0f);
    EXPECT_EQ(scaled.Re, 3.0f);
    EXPECT_EQ(scaled.Im, -4.0f);
}

TEST(Complexs, MagnitudeNeitherOverflowsNorUnderflowsInTheSquares)
{
    struct Case {
        TComplex c;
        float expected;
    };
    // Squaring 3e30 gives 9e60, past the float maximum, and squaring 3e-30 gives 9e-60, below the
    // smallest float, so a plain root of the summed squares would give infinity or zero.
    const Case cases[] = {
        {{3.0f, 4.0f}, 5.0f},
        {{0.0f, 0.0f}, 0.0f},
        {{-3.0f, -4.0f}, 5.0f},
        {{3e30f, 4e30f}, 5e30f},    // squares beyond the single range
        {{3e-30f, 4e-30f}, 5e-30f}, // squares below the single range
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ComplexMag(c.c), c.expected) << c.c.Re << " " << c.c.Im;
}
