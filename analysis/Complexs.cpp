/*
 * Computes a complex magnitude by widening both parts to long double before squaring.
 */
#include "analysis/Complexs.h"

#include <cmath>

namespace analysis {

float ComplexMag(TComplex C)
{
    const long double re = C.Re;
    const long double im = C.Im;
    return static_cast<float>(std::sqrt(re * re + im * im));
}

} // namespace analysis
