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
// Everything that depends only on the length (the factors, the reordering as a table of
// source indices, the twiddles of every pass) is worked out once and kept in a Plan. The
// passes work on the real and imaginary parts held in two separate arrays of the plan, so
// that the groups of one block (consecutive d) are processed four at a time by the same
// kernels written for plain floats; the first pass reads straight from Source through the
// reordering table and the last result is interleaved back into Dest. Because Source is
// read completely before Dest is written, Source and Dest may be the same array.

namespace analysis {

namespace {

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

template <class T> inline void Kernel2(T* zr, T* zi)
{
    const T r0 = zr[0], i0 = zi[0];
    zr[0] = r0 + zr[1];
    zi[0] = i0 + zi[1];
    zr[1] = r0 - zr[1];
    zi[1] = i0 - zi[1];
}

template <class T> inline void Kernel3(T* zr, T* zi)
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

template <class T> inline void Kernel4(T* zr, T* zi)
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

template <class T> inline void Kernel5(T* zr, T* zi)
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

template <class T> inline void Kernel8(T* zr, T* zi)
{
    T ar[4], ai[4], br[4], bi[4];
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
    for (int i = 0; i < 4; ++i) {
        zr[i] = ar[i] + br[i];
        zi[i] = ai[i] + bi[i];
        zr[i + 4] = ar[i] - br[i];
        zi[i + 4] = ai[i] - bi[i];
    }
}

template <class T> inline void Kernel10(T* zr, T* zi)
{
    static constexpr int kA[5] = {0, 2, 4, 6, 8};
    static constexpr int kB[5] = {5, 7, 9, 1, 3};
    T ar[5], ai[5], br[5], bi[5];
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
    // exp(-2*pi*i*k/Radix), k = 0..Radix-1, for the general kernel.
    std::vector<TComplex> Trig;
};

struct Plan {
    int Count = 0;
    std::vector<Pass> passes;
    // Source index of every entry of the reordered series.
    std::vector<int> order;
    // The series being transformed, real and imaginary parts apart.
    std::vector<float> re, im;
    // One group of the general kernel.
    std::vector<float> zr, zi;
    std::unique_ptr<PrimeWork> primeWork;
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

    int largestOther = 0;
    for (int i = 1; i <= m; ++i) {
        Pass p;
        p.Sofar = sofar[i];
        p.Radix = f[i];
        p.Remain = remain[i];
        const double block = static_cast<double>(p.Sofar) * p.Radix;
        if (p.Sofar > 1 && p.Radix > 1) {
            p.twRe.resize(static_cast<std::size_t>(p.Radix - 1) * p.Sofar);
            p.twIm.resize(p.twRe.size());
            for (int b = 1; b < p.Radix; ++b)
                for (int d = 0; d < p.Sofar; ++d) {
                    // Exactly (1, 0) at d = 0; reduced modulo the block to keep the angle small.
                    const long long e = static_cast<long long>(b) * d % (p.Sofar * p.Radix);
                    const double angle = 2.0 * std::numbers::pi * static_cast<double>(e) / block;
                    p.twRe[(b - 1) * p.Sofar + d] = static_cast<float>(std::cos(angle));
                    p.twIm[(b - 1) * p.Sofar + d] = static_cast<float>(-std::sin(angle));
                }
        }
        const bool ownKernel = std::find(std::begin(cRadices), std::end(cRadices), p.Radix) !=
                               std::end(cRadices);
        if (!ownKernel) {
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
    plan->re.resize(count);
    plan->im.resize(count);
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

template <int R, class T> inline void FixedKernel(T* zr, T* zi)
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

// The first pass (Sofar = 1, no twiddles), reading its groups from Source through the
// reordering table: entry b of a group is the group's first source entry plus b * Remain.
template <int R> void FirstPassFixed(const Pass& p, const int* order, const TComplex* src,
                                     float* re, float* im)
{
    for (int g = 0; g < p.Remain; ++g) {
        const int pos = g * R;
        const TComplex* s = src + order[pos];
        float zr[R], zi[R];
        for (int b = 0; b < R; ++b) {
            zr[b] = s[b * p.Remain].Re;
            zi[b] = s[b * p.Remain].Im;
        }
        FixedKernel<R>(zr, zi);
        for (int b = 0; b < R; ++b) {
            re[pos + b] = zr[b];
            im[pos + b] = zi[b];
        }
    }
}

// One group at offset d of the block starting at base, twiddled when d > 0.
template <int R> inline void GroupFixed(const Pass& p, int base, int d, float* re, float* im)
{
    const int S = p.Sofar;
    float zr[R], zi[R];
    for (int b = 0; b < R; ++b) {
        zr[b] = re[base + d + b * S];
        zi[b] = im[base + d + b * S];
    }
    if (d > 0)
        for (int b = 1; b < R; ++b) {
            const float wr = p.twRe[(b - 1) * S + d], wi = p.twIm[(b - 1) * S + d];
            const float xr = zr[b], xi = zi[b];
            zr[b] = xr * wr - xi * wi;
            zi[b] = xi * wr + xr * wi;
        }
    FixedKernel<R>(zr, zi);
    for (int b = 0; b < R; ++b) {
        re[base + d + b * S] = zr[b];
        im[base + d + b * S] = zi[b];
    }
}

// Four neighbouring groups (offsets d .. d+3) of one block at once. At d = 0 the twiddle
// is exactly (1, 0), which leaves every finite value as it is.
template <int R> inline void GroupsFixed4(const Pass& p, int base, int d, float* re, float* im)
{
    const int S = p.Sofar;
    Vec4 zr[R], zi[R];
    zr[0] = Load4(re + base + d);
    zi[0] = Load4(im + base + d);
    for (int b = 1; b < R; ++b) {
        const Vec4 xr = Load4(re + base + d + b * S), xi = Load4(im + base + d + b * S);
        const Vec4 wr = Load4(&p.twRe[(b - 1) * S + d]), wi = Load4(&p.twIm[(b - 1) * S + d]);
        zr[b] = xr * wr - xi * wi;
        zi[b] = xi * wr + xr * wi;
    }
    FixedKernel<R>(zr, zi);
    for (int b = 0; b < R; ++b) {
        Store4(re + base + d + b * S, zr[b]);
        Store4(im + base + d + b * S, zi[b]);
    }
}

template <int R> void PassFixed(const Pass& p, float* re, float* im)
{
    const int S = p.Sofar;
    const int vectorEnd = S - S % kLanes;
    for (int g = 0; g < p.Remain; ++g) {
        const int base = g * S * R;
        int d = 0;
        for (; d < vectorEnd; d += kLanes)
            GroupsFixed4<R>(p, base, d, re, im);
        for (; d < S; ++d)
            GroupFixed<R>(p, base, d, re, im);
    }
}

// A pass with the general kernel; src (the first pass only) reads the group from Source
// through the reordering table.
void PassPrime(const Pass& p, Plan& plan, const TComplex* src)
{
    const int S = p.Sofar, R = p.Radix;
    float* re = plan.re.data();
    float* im = plan.im.data();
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
                    zr[b] = re[base + d + b * S];
                    zi[b] = im[base + d + b * S];
                }
            }
            if (S > 1 && d > 0)
                for (int b = 1; b < R; ++b) {
                    const float wr = p.twRe[(b - 1) * S + d], wi = p.twIm[(b - 1) * S + d];
                    const float xr = zr[b], xi = zi[b];
                    zr[b] = xr * wr - xi * wi;
                    zi[b] = xi * wr + xr * wi;
                }
            if (R > 1)
                FFT_Prime(R, p.Trig.data(), zr, zi, *plan.primeWork);
            for (int b = 0; b < R; ++b) {
                re[base + d + b * S] = zr[b];
                im[base + d + b * S] = zi[b];
            }
        }
    }
}

void FirstPass(const Pass& p, Plan& plan, const TComplex* src)
{
    const int* order = plan.order.data();
    float* re = plan.re.data();
    float* im = plan.im.data();
    switch (p.Radix) {
    case 2: FirstPassFixed<2>(p, order, src, re, im); break;
    case 3: FirstPassFixed<3>(p, order, src, re, im); break;
    case 4: FirstPassFixed<4>(p, order, src, re, im); break;
    case 5: FirstPassFixed<5>(p, order, src, re, im); break;
    case 8: FirstPassFixed<8>(p, order, src, re, im); break;
    case 10: FirstPassFixed<10>(p, order, src, re, im); break;
    default: PassPrime(p, plan, src); break;
    }
}

// One pass of the synthesis: every group of Radix entries Sofar apart.
void SynthesizeFFT(const Pass& p, Plan& plan)
{
    float* re = plan.re.data();
    float* im = plan.im.data();
    switch (p.Radix) {
    case 2: PassFixed<2>(p, re, im); break;
    case 3: PassFixed<3>(p, re, im); break;
    case 4: PassFixed<4>(p, re, im); break;
    case 5: PassFixed<5>(p, re, im); break;
    case 8: PassFixed<8>(p, re, im); break;
    case 10: PassFixed<10>(p, re, im); break;
    default: PassPrime(p, plan, nullptr); break;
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

    FirstPass(plan.passes[0], plan, Source);
    for (std::size_t i = 1; i < plan.passes.size(); ++i)
        SynthesizeFFT(plan.passes[i], plan);

    const float* re = plan.re.data();
    const float* im = plan.im.data();
    for (int i = 0; i < Count; ++i) {
        Dest[i].Re = re[i];
        Dest[i].Im = im[i];
    }
}

} // namespace analysis
