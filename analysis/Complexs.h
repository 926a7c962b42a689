#pragma once

// Single-precision complex numbers and the few operations the transform needs.

namespace analysis {

struct TComplex {
    float Re;
    float Im;
};
static_assert(sizeof(TComplex) == 8, "TComplex is two packed singles");

inline TComplex Complex(float Re, float Im) { return TComplex{Re, Im}; }

inline TComplex ComplexAdd(TComplex C1, TComplex C2) { return TComplex{C1.Re + C2.Re, C1.Im + C2.Im}; }

inline TComplex ComplexSub(TComplex C1, TComplex C2) { return TComplex{C1.Re - C2.Re, C1.Im - C2.Im}; }

inline TComplex ComplexMul(TComplex C1, TComplex C2)
{
    return TComplex{C1.Re * C2.Re - C1.Im * C2.Im, C1.Im * C2.Re + C1.Re * C2.Im};
}

// Both parts of C multiplied by Scale.
inline TComplex ComplexScl(float Scale, TComplex C) { return TComplex{Scale * C.Re, Scale * C.Im}; }

// Magnitude, computed in extended precision so that large parts neither overflow nor lose
// digits in the squares, and returned as a single.
float ComplexMag(TComplex C);

} // namespace analysis
