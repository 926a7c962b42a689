#pragma once
#include <stdexcept>
#include <vector>

#include "analysis/Complexs.h"

// Forward discrete Fourier transform of any length whose prime factors do not exceed
// cMaxPrimeFactor: a mixed-radix decimation-in-time FFT with hand-written kernels for the
// radices 2, 3, 4, 5, 8 and 10 and a general kernel for any other (odd prime) factor.

namespace analysis {

// Largest prime factor a length may have, and the most factors a length may need.
constexpr int cMaxPrimeFactor = 1021;
constexpr int cMaxPrimeFactorDiv2 = (cMaxPrimeFactor + 1) / 2;
constexpr int cMaxFactorCount = 20;

// The radices with their own kernel, smallest first.
constexpr int cRadices[] = {2, 3, 4, 5, 8, 10};

// Kernel constants, u = 2*pi/5.
constexpr float c31 = -1.5f;        // cos(2*pi/3) - 1
constexpr float c32 = 0.8660254f;   // sin(2*pi/3)
constexpr float c51 = -1.25f;       // (cos u + cos 2u)/2 - 1
constexpr float c52 = 0.5590170f;   // (cos u - cos 2u)/2
constexpr float c53 = -0.9510565f;  // -sin u
constexpr float c54 = -1.5388417f;  // -(sin u + sin 2u)
constexpr float c55 = 0.3632713f;   // sin u - sin 2u
constexpr float c8 = 0.7071068f;    // 1/sqrt(2)

// The math error raised for a length the transform cannot handle.
class EMathError : public std::domain_error {
public:
    using std::domain_error::domain_error;
};

// The factors of n in the order the passes use them: element 0 is the first pass's radix
// (for a length with a prime factor outside the radix table, the largest such prime).
// n = 1 gives the single factor 1; n <= 0 gives no factors.
std::vector<int> Factorize(int n);

// Dest[k] = sum over n of Source[n] * exp(-2*pi*i*n*k/Count), k = 0 .. Count-1, unscaled.
// Source is not changed; Source and Dest may be the same array. Count 0 does nothing.
// Raises EMathError, before anything is written to Dest, when a prime factor of Count
// exceeds cMaxPrimeFactor; std::invalid_argument for a negative Count.
// The factors, the reordering and the twiddles are worked out once per length and kept
// (per thread) for the most recently used lengths, so that repeated transforms of a
// length allocate no memory.
void ForwardFFT(const TComplex* Source, TComplex* Dest, int Count);

} // namespace analysis
