#include "analysis/FFTs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

// How the transform runs
//
// A length is factorised into f[1..m]. The input is put into mixed-radix digit-reversed
// order, then pass i (i = 1..m) combines groups of f[i] entries that lie Sofar[i] apart,
// after multiplying entry b of a group by the twiddle s^b, s = exp(-2*pi*i*d/(Sofar*f[i])),
// d being the group's offset inside its block of Sofar*f[i] entries.
//
// Everything that depends only on the length (the factors, the reordering, the twiddles of
// every pass) is worked out once and kept in a Plan, with the work array the passes run on.
// The work array keeps real and imaginary parts apart (layouts Blocked and Split below), so
// that the groups at offsets d .. d+3 of a block sit side by side and go through the
// kernels (written once for plain floats and for four at a time) together. The first pass
// reads its groups straight from Source through the reordering, and the last pass writes
// its results straight into Dest; Source is read completely before Dest is written, so the
// two may be the same array. The arithmetic on every entry is the same whichever way the
// groups are visited.

namespace analysis {

namespace {

// The kernels and group steps are small and must melt into their loops.
#define PA_INLINE [[gnu::always_inline]] inline
// Loops over the entries of one group have a fixed, small trip count; unrolling them keeps
// the group in registers.
#if defined(__clang__)
#define PA_UNROLL _Pragma("unroll 16")
#else
#define PA_UNROLL _Pragma("GCC unroll 16")
#endif

// Four singles processed together with the same operations as one.
typedef float Vec4 __attribute__((vector_size(16)));
constexpr int kLanes = 4;

inline Vec4 Load4(const float* p)
{
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store4(float* p, Vec4 v) { std::memcpy(p, &v, sizeof v); }

// ---------------------------------------------------------------------------------------
// Kernels: in place on Z[0..Radix-1], real parts zr, imaginary parts zi. T is float or Vec4.

template <class T> PA_INLINE void Kernel2(T* zr, T* zi)
{
    const T r0 = zr[0], i0 = zi[0];
    zr[0] = r0 + zr[1];
    zi[0] = i0 + zi[1];
    zr[1] = r0 - zr[1];
    zi[1] = i0 - zi[1];
}

template <class T> PA_INLINE void Kernel3(T* zr, T* zi)
{
    const T t1r = zr[1] + zr[2], t1i = zi[1] + zi[2];
    zr[0] = zr[0] + t1r;
    zi[0] = zi[0] + t1i;
    const T m1r = c31 * t1r, m1i = c31 * t1i;
    const T m2r = c32 * (zi[1] - zi[2]), m2i = c32 * (zr[2] - zr[1]);
    const T s1r = zr[0] + m1r, s1i = zi[0] + m1i;
    zr[1] = s1r + m2r;
    zi[1] = s1i + m2i;
    zr[2] = s1r - m2r;
    zi[2] = s1i - m2i;
}

template <class T> PA_INLINE void Kernel4(T* zr, T* zi)
{
    const T t1r = zr[0] + zr[2], t1i = zi[0] + zi[2];
    const T t2r = zr[1] + zr[3], t2i = zi[1] + zi[3];
    const T m2r = zr[0] - zr[2], m2i = zi[0] - zi[2];
    const T m3r = zi[1] - zi[3], m3i = zr[3] - zr[1];
    zr[0] = t1r + t2r;
    zi[0] = t1i + t2i;
    zr[2] = t1r - t2r;
    zi[2] = t1i - t2i;
    zr[1] = m2r + m3r;
    zi[1] = m2i + m3i;
    zr[3] = m2r - m3r;
    zi[3] = m2i - m3i;
}

template <class T> PA_INLINE void Kernel5(T* zr, T* zi)
{
    const T t1r = zr[1] + zr[4], t1i = zi[1] + zi[4];
    const T t2r = zr[2] + zr[3], t2i = zi[2] + zi[3];
    const T t3r = zr[1] - zr[4], t3i = zi[1] - zi[4];
    const T t4r = zr[3] - zr[2], t4i = zi[3] - zi[2];
    const T t5r = t1r + t2r, t5i = t1i + t2i;
    zr[0] = zr[0] + t5r;
    zi[0] = zi[0] + t5i;
    const T m1r = c51 * t5r, m1i = c51 * t5i;
    const T m2r = c52 * (t1r - t2r), m2i = c52 * (t1i - t2i);
    const T m3r = -c53 * (t3i + t4i), m3i = c53 * (t3r + t4r);
    const T m4r = -c54 * t4i, m4i = c54 * t4r;
    const T m5r = -c55 * t3i, m5i = c55 * t3r;
    const T s3r = m3r - m4r, s3i = m3i - m4i;
    const T s5r = m3r + m5r, s5i = m3i + m5i;
    const T s1r = zr[0] + m1r, s1i = zi[0] + m1i;
    const T s2r = s1r + m2r, s2i = s1i + m2i;
    const T s4r = s1r - m2r, s4i = s1i - m2i;
    zr[1] = s2r + s3r;
    zi[1] = s2i + s3i;
    zr[2] = s4r + s5r;
    zi[2] = s4i + s5i;
    zr[3] = s4r - s5r;
    zi[3] = s4i - s5i;
    zr[4] = s2r - s3r;
    zi[4] = s2i - s3i;
}

template <class T> PA_INLINE void Kernel8(T* zr, T* zi)
{
    T ar[4], ai[4], br[4], bi[4];
    PA_UNROLL
    for (int i = 0; i < 4; ++i) {
        ar[i] = zr[2 * i];
        ai[i] = zi[2 * i];
        br[i] = zr[2 * i + 1];
        bi[i] = zi[2 * i + 1];
    }
    Kernel4(ar, ai);
    Kernel4(br, bi);
    const T b1r = c8 * (br[1] + bi[1]), b1i = c8 * (bi[1] - br[1]);
    const T b2r = bi[2], b2i = -br[2];
    const T b3r = c8 * (bi[3] - br[3]), b3i = -c8 * (br[3] + bi[3]);
    br[1] = b1r;
    bi[1] = b1i;
    br[2] = b2r;
    bi[2] = b2i;
    br[3] = b3r;
    bi[3] = b3i;
    PA_UNROLL
    for (int i = 0; i < 4; ++i) {
        zr[i] = ar[i] + br[i];
        zi[i] = ai[i] + bi[i];
        zr[i + 4] = ar[i] - br[i];
        zi[i + 4] = ai[i] - bi[i];
    }
}

template <class T> PA_INLINE void Kernel10(T* zr, T* zi)
{
    static constexpr int kA[5] = {0, 2, 4, 6, 8};
    static constexpr int kB[5] = {5, 7, 9, 1, 3};
    T ar[5], ai[5], br[5], bi[5];
    PA_UNROLL
    for (int i = 0; i < 5; ++i) {
        ar[i] = zr[kA[i]];
        ai[i] = zi[kA[i]];
        br[i] = zr[kB[i]];
        bi[i] = zi[kB[i]];
    }
    Kernel5(ar, ai);
    Kernel5(br, bi);
    // Sums and differences land at these positions.
    static constexpr int kSum[5] = {0, 6, 2, 8, 4};
    static constexpr int kDiff[5] = {5, 1, 7, 3, 9};
    PA_UNROLL
    for (int i = 0; i < 5; ++i) {
        zr[kSum[i]] = ar[i] + br[i];
        zi[kSum[i]] = ai[i] + bi[i];
        zr[kDiff[i]] = ar[i] - br[i];
        zi[kDiff[i]] = ai[i] - bi[i];
    }
}

// Work arrays of the general kernel: half of the largest prime, rounded down.
struct PrimeWork {
    float vr[cMaxPrimeFactorDiv2];
    float vi[cMaxPrimeFactorDiv2];
    float wr[cMaxPrimeFactorDiv2];
    float wi[cMaxPrimeFactorDiv2];
};

// General kernel for an odd radix n; trig holds exp(-2*pi*i*k/n), k = 0..n-1.
void FFT_Prime(int n, const TComplex* trig, float* zr, float* zi, PrimeWork& w)
{
    const int h = (n + 1) / 2;
    for (int j = 1; j < h; ++j) {
        w.vr[j] = zr[j] + zr[n - j];
        w.vi[j] = zi[j] - zi[n - j];
        w.wr[j] = zr[j] - zr[n - j];
        w.wi[j] = zi[j] + zi[n - j];
    }
    for (int j = 1; j < h; ++j) {
        float jr = zr[0], ji = zi[0];
        float njr = zr[0], nji = zi[0];
        int k = j;
        for (int i = 1; i < h; ++i) {
            const float a = trig[k].Re * w.vr[i];
            const float b = trig[k].Im * w.vi[i];
            const float c = trig[k].Re * w.wi[i];
            const float d = trig[k].Im * w.wr[i];
            njr += a + b;
            nji += c - d;
            jr += a - b;
            ji += c + d;
            k += j;
            if (k >= n)
                k -= n;
        }
        zr[j] = jr;
        zi[j] = ji;
        zr[n - j] = njr;
        zi[n - j] = nji;
    }
    for (int j = 1; j < h; ++j) {
        zr[0] += w.vr[j];
        zi[0] += w.wi[j];
    }
}

// ---------------------------------------------------------------------------------------
// Plans

struct Pass {
    int Sofar = 1;
    int Radix = 1;
    int Remain = 1;
    // Twiddle s^b of offset d for b = 1..Radix-1 at [(b - 1) * Sofar + d].
    std::vector<float> twRe, twIm;
    // The same, four offsets at a time when Sofar is a multiple of four: for d = 4c .. 4c+3,
    // from [c * (Radix - 1) * 8], each b's four real parts followed by its imaginary parts.
    std::vector<float> twPacked;
    // exp(-2*pi*i*k/Radix), k = 0..Radix-1, for the general kernel.
    std::vector<TComplex> Trig;
};

struct Plan {
    int Count = 0;
    std::vector<Pass> passes;
    // Source index of every entry of the reordered series.
    std::vector<int> order;
    // Position of the first-pass group that starts with source entry k, k < Remain[1].
    std::vector<int> firstPos;
    // The series being transformed (see Blocked and Split).
    std::vector<float> work;
    // Where the imaginary parts start in a Split work array.
    int imOffset = 0;
    // Whether the work array is Blocked: every later pass has a Sofar that is a multiple of
    // four, that is, the first factor is.
    bool blocked = false;
    // One group of the general kernel.
    std::vector<float> zr, zi;
    std::unique_ptr<PrimeWork> primeWork;
};

// Work array layouts. Re(p) and Im(p) give where the parts of entry p lie; VRe(p) and
// VIm(p) where the parts of entries p .. p+3 lie as four consecutive floats each.
//
// Blocked: blocks of four real parts followed by the same entries' four imaginary parts, so
// that both halves of four entries sit on one cache line. Four entries load together only
// from the start of a block.
struct Blocked {
    static constexpr bool kAnyStart = false;
    PA_INLINE int Re(int p) const { return ((p >> 2) << 3) | (p & 3); }
    PA_INLINE int Im(int p) const { return Re(p) + kLanes; }
    PA_INLINE int VRe(int p) const { return 2 * p; }
    PA_INLINE int VIm(int p) const { return 2 * p + kLanes; }
};

// Split: all real parts, then all imaginary parts. Four entries load together from anywhere.
struct Split {
    static constexpr bool kAnyStart = true;
    int imOffset;
    PA_INLINE int Re(int p) const { return p; }
    PA_INLINE int Im(int p) const { return p + imOffset; }
    PA_INLINE int VRe(int p) const { return p; }
    PA_INLINE int VIm(int p) const { return p + imOffset; }
};

// Mixed-radix digit-reversed order: order[i] is the index of the source entry that goes
// to position i. f[1..m] are the factors, remain[0..m+1] as set up by BuildPlan.
void ReorderSeries(int count, const std::vector<int>& f, const std::vector<int>& remain,
                   std::vector<int>& order)
{
    const int m = static_cast<int>(f.size()) - 1;
    std::vector<int> c(m + 2, 0);
    order.assign(count, 0);
    int k = 0;
    for (int i = 0; i <= count - 2; ++i) {
        order[i] = k;
        k += remain[1];
        c[1] += 1;
        int j = 1;
        while (j <= m && c[j] >= f[j]) {
            c[j] = 0;
            k = k - remain[j - 1] + remain[j + 1];
            j += 1;
            c[j] += 1;
        }
    }
    order[count - 1] = count - 1;
}

void CheckFactors(const std::vector<int>& factors)
{
    // The largest prime outside the radix table is the first factor; every factor is
    // checked all the same.
    for (int f : factors)
        if (f > cMaxPrimeFactor)
            throw EMathError("Prime factor for FFT length too large. Change value for "
                             "cMaxPrimeFactor in FFTs unit");
    // A 32-bit length never needs more (3^19 is the longest list), but keep the bound.
    if (static_cast<int>(factors.size()) > cMaxFactorCount)
        throw EMathError("Too many factors for FFT length");
}

void FillTwiddles(Pass& p)
{
    if (p.Sofar == 1 || p.Radix == 1)
        return;
    const int block = p.Sofar * p.Radix;
    p.twRe.resize(static_cast<std::size_t>(p.Radix - 1) * p.Sofar);
    p.twIm.resize(p.twRe.size());
    for (int b = 1; b < p.Radix; ++b)
        for (int d = 0; d < p.Sofar; ++d) {
            // Each twiddle straight from its angle, so that no rounding error accumulates;
            // exactly (1, 0) at d = 0.
            const long long e = static_cast<long long>(b) * d % block;
            const double angle = 2.0 * std::numbers::pi * static_cast<double>(e) / block;
            p.twRe[(b - 1) * p.Sofar + d] = static_cast<float>(std::cos(angle));
            p.twIm[(b - 1) * p.Sofar + d] = static_cast<float>(-std::sin(angle));
        }
    if (p.Sofar % kLanes == 0) {
        p.twPacked.reserve(2 * p.twRe.size());
        for (int d0 = 0; d0 < p.Sofar; d0 += kLanes)
            for (int b = 1; b < p.Radix; ++b) {
                const int at = (b - 1) * p.Sofar + d0;
                p.twPacked.insert(p.twPacked.end(), &p.twRe[at], &p.twRe[at] + kLanes);
                p.twPacked.insert(p.twPacked.end(), &p.twIm[at], &p.twIm[at] + kLanes);
            }
    }
}

bool HasOwnKernel(int radix)
{
    return std::find(std::begin(cRadices), std::end(cRadices), radix) != std::end(cRadices);
}

std::unique_ptr<Plan> BuildPlan(int count)
{
    const std::vector<int> factors = Factorize(count);
    CheckFactors(factors);

    auto plan = std::make_unique<Plan>();
    plan->Count = count;
    const int m = static_cast<int>(factors.size());

    // 1-based f, sofar and remain, with remain[m + 1] = 0 as a sentinel.
    std::vector<int> f(m + 1, 0), sofar(m + 1, 0), remain(m + 2, 0);
    for (int i = 1; i <= m; ++i)
        f[i] = factors[i - 1];
    remain[0] = count;
    sofar[1] = 1;
    remain[1] = count / f[1];
    for (int i = 2; i <= m; ++i) {
        sofar[i] = sofar[i - 1] * f[i - 1];
        remain[i] = remain[i - 1] / f[i];
    }
    ReorderSeries(count, f, remain, plan->order);
    plan->firstPos.resize(remain[1]);
    for (int g = 0; g < remain[1]; ++g)
        plan->firstPos[plan->order[g * f[1]]] = g * f[1];

    int largestOther = 0;
    for (int i = 1; i <= m; ++i) {
        Pass p;
        p.Sofar = sofar[i];
        p.Radix = f[i];
        p.Remain = remain[i];
        FillTwiddles(p);
        if (!HasOwnKernel(p.Radix)) {
            p.Trig.resize(p.Radix);
            for (int k = 0; k < p.Radix; ++k) {
                const double angle = 2.0 * std::numbers::pi * k / p.Radix;
                p.Trig[k] = Complex(static_cast<float>(std::cos(angle)),
                                    static_cast<float>(-std::sin(angle)));
            }
            largestOther = std::max(largestOther, p.Radix);
        }
        plan->passes.push_back(std::move(p));
    }

    const int padded = (count + kLanes - 1) / kLanes * kLanes;
    plan->work.resize(2 * static_cast<std::size_t>(padded));
    plan->imOffset = padded;
    plan->blocked = m == 1 || f[1] % kLanes == 0;
    if (largestOther > 0) {
        plan->zr.resize(largestOther);
        plan->zi.resize(largestOther);
        plan->primeWork = std::make_unique<PrimeWork>();
    }
    return plan;
}

// The most recently used plans of this thread, most recent first.
class PlanCache {
public:
    Plan& Get(int count)
    {
        for (std::size_t i = 0; i < slots_.size() && slots_[i]; ++i)
            if (slots_[i]->Count == count) {
                std::rotate(slots_.begin(), slots_.begin() + i, slots_.begin() + i + 1);
                return *slots_[0];
            }
        std::unique_ptr<Plan> plan = BuildPlan(count);
        std::rotate(slots_.begin(), slots_.end() - 1, slots_.end());
        slots_[0] = std::move(plan);
        return *slots_[0];
    }

private:
    std::array<std::unique_ptr<Plan>, 16> slots_;
};

// ---------------------------------------------------------------------------------------
// Passes

template <int R, class T> PA_INLINE void FixedKernel(T* zr, T* zi)
{
    if constexpr (R == 2)
        Kernel2(zr, zi);
    else if constexpr (R == 3)
        Kernel3(zr, zi);
    else if constexpr (R == 4)
        Kernel4(zr, zi);
    else if constexpr (R == 5)
        Kernel5(zr, zi);
    else if constexpr (R == 8)
        Kernel8(zr, zi);
    else
        Kernel10(zr, zi);
}

// Real and imaginary parts of four consecutive complex entries.
PA_INLINE void LoadComplex4(const TComplex* c, Vec4& re, Vec4& im)
{
    const Vec4 lo = Load4(&c[0].Re), hi = Load4(&c[2].Re);
    re = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
    im = __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
}

PA_INLINE void StoreComplex4(TComplex* c, Vec4 re, Vec4 im)
{
    Store4(&c[0].Re, __builtin_shufflevector(re, im, 0, 4, 1, 5));
    Store4(&c[2].Re, __builtin_shufflevector(re, im, 2, 6, 3, 7));
}

// Rows become columns.
PA_INLINE void Transpose4(Vec4& v0, Vec4& v1, Vec4& v2, Vec4& v3)
{
    const Vec4 t0 = __builtin_shufflevector(v0, v1, 0, 4, 1, 5);
    const Vec4 t1 = __builtin_shufflevector(v0, v1, 2, 6, 3, 7);
    const Vec4 t2 = __builtin_shufflevector(v2, v3, 0, 4, 1, 5);
    const Vec4 t3 = __builtin_shufflevector(v2, v3, 2, 6, 3, 7);
    v0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    v1 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    v2 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    v3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// The first pass (Sofar = 1, no twiddles) reads its groups straight from Source through
// the reordering: entry b of a group is the group's first source entry k plus b * Remain,
// and the groups whose first entries are k .. k+3 are transformed together. firstPos[k] is
// the position of the group that starts with source entry k.
template <int R, class L>
void FirstPassFixed(const Pass& p, const int* firstPos, const TComplex* src, float* w, L lay)
{
    const int M = p.Remain;
    int k = 0;
    for (; k + kLanes <= M; k += kLanes) {
        Vec4 zr[R], zi[R];
        PA_UNROLL
        for (int b = 0; b < R; ++b)
            LoadComplex4(src + k + b * M, zr[b], zi[b]);
        FixedKernel<R>(zr, zi);
        if constexpr (R % kLanes == 0) {
            // Four groups' results, each R consecutive entries from a multiple of four.
            PA_UNROLL
            for (int q = 0; q < R; q += kLanes) {
                Transpose4(zr[q], zr[q + 1], zr[q + 2], zr[q + 3]);
                Transpose4(zi[q], zi[q + 1], zi[q + 2], zi[q + 3]);
                PA_UNROLL
                for (int l = 0; l < kLanes; ++l) {
                    const int pos = firstPos[k + l] + q;
                    Store4(w + lay.VRe(pos), zr[q + l]);
                    Store4(w + lay.VIm(pos), zi[q + l]);
                }
            }
        } else {
            PA_UNROLL
            for (int l = 0; l < kLanes; ++l) {
                const int pos = firstPos[k + l];
                PA_UNROLL
                for (int b = 0; b < R; ++b) {
                    w[lay.Re(pos + b)] = zr[b][l];
                    w[lay.Im(pos + b)] = zi[b][l];
                }
            }
        }
    }
    for (; k < M; ++k) {
        float zr[R], zi[R];
        PA_UNROLL
        for (int b = 0; b < R; ++b) {
            zr[b] = src[k + b * M].Re;
            zi[b] = src[k + b * M].Im;
        }
        FixedKernel<R>(zr, zi);
        const int pos = firstPos[k];
        PA_UNROLL
        for (int b = 0; b < R; ++b) {
            w[lay.Re(pos + b)] = zr[b];
            w[lay.Im(pos + b)] = zi[b];
        }
    }
}

// One group at offset d of the block starting at base, twiddled when d > 0. The results go
// back to the work array, or into dest (the last pass).
template <int R, class L>
PA_INLINE void Group1(const Pass& p, float* w, L lay, int base, int d, TComplex* dest)
{
    const int S = p.Sofar;
    float zr[R], zi[R];
    PA_UNROLL
    for (int b = 0; b < R; ++b) {
        zr[b] = w[lay.Re(base + d + b * S)];
        zi[b] = w[lay.Im(base + d + b * S)];
    }
    if (d > 0) {
        PA_UNROLL
        for (int b = 1; b < R; ++b) {
            const float wr = p.twRe[(b - 1) * S + d], wi = p.twIm[(b - 1) * S + d];
            const float xr = zr[b], xi = zi[b];
            zr[b] = xr * wr - xi * wi;
            zi[b] = xi * wr + xr * wi;
        }
    }
    FixedKernel<R>(zr, zi);
    PA_UNROLL
    for (int b = 0; b < R; ++b) {
        if (dest) {
            dest[base + d + b * S] = Complex(zr[b], zi[b]);
        } else {
            w[lay.Re(base + d + b * S)] = zr[b];
            w[lay.Im(base + d + b * S)] = zi[b];
        }
    }
}

// The groups at offsets d .. d+3 of the block starting at base, together. At d = 0 the
// twiddle is exactly (1, 0), which leaves every finite value as it is. twr and twi point at
// the twiddles of b = 1, those of b at (b - 1) * twStep further.
template <int R, class L>
PA_INLINE void Groups4(int S, float* w, L lay, int base, int d, const float* twr,
                       const float* twi, int twStep, TComplex* dest)
{
    Vec4 zr[R], zi[R];
    zr[0] = Load4(w + lay.VRe(base + d));
    zi[0] = Load4(w + lay.VIm(base + d));
    PA_UNROLL
    for (int b = 1; b < R; ++b) {
        const Vec4 xr = Load4(w + lay.VRe(base + d + b * S));
        const Vec4 xi = Load4(w + lay.VIm(base + d + b * S));
        const Vec4 wr = Load4(twr + (b - 1) * twStep), wi = Load4(twi + (b - 1) * twStep);
        zr[b] = xr * wr - xi * wi;
        zi[b] = xi * wr + xr * wi;
    }
    FixedKernel<R>(zr, zi);
    PA_UNROLL
    for (int b = 0; b < R; ++b) {
        if (dest) {
            StoreComplex4(dest + base + d + b * S, zr[b], zi[b]);
        } else {
            Store4(w + lay.VRe(base + d + b * S), zr[b]);
            Store4(w + lay.VIm(base + d + b * S), zi[b]);
        }
    }
}

// A later pass with one of the radix kernels: the groups of each block four at a time where
// the layout allows, the rest one by one.
template <int R, class L> void PassFixed(const Pass& p, float* w, L lay, TComplex* dest)
{
    const int S = p.Sofar;
    const bool packed = !L::kAnyStart;
    const int vectorEnd = (L::kAnyStart || S % kLanes == 0) ? S - S % kLanes : 0;
    for (int g = 0; g < p.Remain; ++g) {
        const int base = g * S * R;
        const float* tw = p.twPacked.data();
        int d = 0;
        for (; d < vectorEnd; d += kLanes) {
            if (packed) {
                Groups4<R>(S, w, lay, base, d, tw, tw + kLanes, 2 * kLanes, dest);
                tw += (R - 1) * 2 * kLanes;
            } else {
                Groups4<R>(S, w, lay, base, d, &p.twRe[d], &p.twIm[d], S, dest);
            }
        }
        for (; d < S; ++d)
            Group1<R>(p, w, lay, base, d, dest);
    }
}

// A pass with the general kernel; src (the first pass only) reads the groups from Source
// through the reordering, dest (the last pass only) receives the results.
template <class L>
void PassPrime(const Pass& p, Plan& plan, L lay, const TComplex* src, TComplex* dest)
{
    const int S = p.Sofar, R = p.Radix;
    float* w = plan.work.data();
    float* zr = plan.zr.data();
    float* zi = plan.zi.data();
    for (int g = 0; g < p.Remain; ++g) {
        const int base = g * S * R;
        for (int d = 0; d < S; ++d) {
            if (src) {
                const TComplex* s = src + plan.order[base];
                for (int b = 0; b < R; ++b) {
                    zr[b] = s[b * p.Remain].Re;
                    zi[b] = s[b * p.Remain].Im;
                }
            } else {
                for (int b = 0; b < R; ++b) {
                    zr[b] = w[lay.Re(base + d + b * S)];
                    zi[b] = w[lay.Im(base + d + b * S)];
                }
            }
            if (S > 1 && d > 0)
                for (int b = 1; b < R; ++b) {
                    const float wr = p.twRe[(b - 1) * S + d], wi = p.twIm[(b - 1) * S + d];
                    const float xr = zr[b], xi = zi[b];
                    zr[b] = xr * wr - xi * wi;
                    zi[b] = xi * wr + xr * wi;
                }
            FFT_Prime(R, p.Trig.data(), zr, zi, *plan.primeWork);
            for (int b = 0; b < R; ++b) {
                if (dest) {
                    dest[base + d + b * S] = Complex(zr[b], zi[b]);
                } else {
                    w[lay.Re(base + d + b * S)] = zr[b];
                    w[lay.Im(base + d + b * S)] = zi[b];
                }
            }
        }
    }
}

// The first pass, from Source into the work array.
template <class L> void FirstPass(const Pass& p, Plan& plan, L lay, const TComplex* src)
{
    const int* firstPos = plan.firstPos.data();
    float* w = plan.work.data();
    switch (p.Radix) {
    case 2: FirstPassFixed<2>(p, firstPos, src, w, lay); break;
    case 3: FirstPassFixed<3>(p, firstPos, src, w, lay); break;
    case 4: FirstPassFixed<4>(p, firstPos, src, w, lay); break;
    case 5: FirstPassFixed<5>(p, firstPos, src, w, lay); break;
    case 8: FirstPassFixed<8>(p, firstPos, src, w, lay); break;
    case 10: FirstPassFixed<10>(p, firstPos, src, w, lay); break;
    default: PassPrime(p, plan, lay, src, nullptr); break;
    }
}

// One later pass: every group of Radix entries Sofar apart, combined after the twiddles.
// The last pass writes its results into dest.
template <class L> void SynthesizeFFT(const Pass& p, Plan& plan, L lay, TComplex* dest)
{
    float* w = plan.work.data();
    switch (p.Radix) {
    case 2: PassFixed<2>(p, w, lay, dest); break;
    case 3: PassFixed<3>(p, w, lay, dest); break;
    case 4: PassFixed<4>(p, w, lay, dest); break;
    case 5: PassFixed<5>(p, w, lay, dest); break;
    case 8: PassFixed<8>(p, w, lay, dest); break;
    case 10: PassFixed<10>(p, w, lay, dest); break;
    default: PassPrime(p, plan, lay, nullptr, dest); break;
    }
}

template <class L> void Transform(Plan& plan, L lay, const TComplex* src, TComplex* dest)
{
    // Source is read completely by the first pass, before anything is written to Dest.
    FirstPass(plan.passes[0], plan, lay, src);
    const std::size_t m = plan.passes.size();
    for (std::size_t i = 1; i < m; ++i)
        SynthesizeFFT(plan.passes[i], plan, lay, i + 1 == m ? dest : nullptr);
    if (m == 1) {
        const float* w = plan.work.data();
        for (int i = 0; i < plan.Count; ++i)
            dest[i] = Complex(w[lay.Re(i)], w[lay.Im(i)]);
    }
}

} // namespace

std::vector<int> Factorize(int n)
{
    std::vector<int> fact;
    if (n <= 0)
        return fact;
    if (n == 1) {
        fact.push_back(1);
        return fact;
    }
    for (int r = static_cast<int>(std::size(cRadices)) - 1; r >= 0 && n > 1; --r)
        while (n % cRadices[r] == 0) {
            n /= cRadices[r];
            fact.push_back(cRadices[r]);
        }
    // A final 2 and the latest 8 before it become 4 and 4.
    if (!fact.empty() && fact.back() == 2) {
        for (int i = static_cast<int>(fact.size()) - 2; i >= 0; --i)
            if (fact[i] == 8) {
                fact[i] = 4;
                fact.back() = 4;
                break;
            }
    }
    if (n > 1) {
        const int q = static_cast<int>(std::sqrt(static_cast<double>(n)));
        for (int k = 2; k <= q; ++k)
            while (n % k == 0) {
                n /= k;
                fact.push_back(k);
            }
        if (n > 1)
            fact.push_back(n);
    }
    std::reverse(fact.begin(), fact.end());
    return fact;
}

void ForwardFFT(const TComplex* Source, TComplex* Dest, int Count)
{
    if (Count < 0)
        throw std::invalid_argument("FFT length must not be negative");
    if (Count == 0)
        return;
    thread_local PlanCache cache;
    Plan& plan = cache.Get(Count);

    if (plan.blocked)
        Transform(plan, Blocked{}, Source, Dest);
    else
        Transform(plan, Split{plan.imOffset}, Source, Dest);
}

} // namespace analysis
