// Time per transform of ForwardFFT beside FFTW's single-precision complex transform of the
// same lengths, as CPU time of the benchmark thread (best of many short runs). Usage: fft_bench [--estimate] [seconds per length, default 1]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fftw3.h>
#include <random>
#include <utility>
#include <vector>

#include "analysis/FFTs.h"

using analysis::TComplex;

namespace {

volatile float sink;

// CPU time of this thread, in nanoseconds: time the thread spends waiting for a core on a
// busy machine does not count.
double ThreadNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

// Calls that take about the given time.
template <class F> long RepeatsFor(F&& call, double seconds)
{
    long reps = 1;
    for (;;) {
        const double t0 = ThreadNanoseconds();
        for (long i = 0; i < reps; ++i)
            call();
        const double s = (ThreadNanoseconds() - t0) * 1e-9;
        if (s >= seconds || reps > (1L << 30))
            return std::max(1L, static_cast<long>(reps * seconds / std::max(s, 1e-9)));
        reps *= 2;
    }
}

template <class F> double NanosecondsPerCall(F&& call, long reps)
{
    const double t0 = ThreadNanoseconds();
    for (long i = 0; i < reps; ++i)
        call();
    return (ThreadNanoseconds() - t0) / reps;
}

// Nanoseconds per call of a and of b: the best of many short runs, the two taking turns so
// that both meet the same conditions on a shared machine.
template <class A, class B>
std::pair<double, double> BestOfRuns(A&& a, B&& b, double seconds)
{
    constexpr int kRuns = 25;
    const long repsA = RepeatsFor(a, seconds / (2 * kRuns));
    const long repsB = RepeatsFor(b, seconds / (2 * kRuns));
    double bestA = 1e300, bestB = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        bestA = std::min(bestA, NanosecondsPerCall(a, repsA));
        bestB = std::min(bestB, NanosecondsPerCall(b, repsB));
    }
    return {bestA, bestB};
}

} // namespace

int main(int argc, char** argv)
{
    bool estimate = false;
    double seconds = 1.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--estimate") == 0)
            estimate = true;
        else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: fft_bench [--estimate] [seconds per length]\n");
            return 0;
        } else
            seconds = std::atof(argv[i]);
    }
    const unsigned flags = estimate ? FFTW_ESTIMATE : FFTW_MEASURE;

    std::printf("FFTW plans: %s\n", estimate ? "FFTW_ESTIMATE" : "FFTW_MEASURE");
    std::printf("%6s %16s %16s %8s %12s\n", "n", "ForwardFFT ns", "FFTW ns", "ratio",
                "max |diff|");
    for (int n : {128, 256, 512, 1000}) {
        std::mt19937 gen(n);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<TComplex> src(n), dst(n);
        for (TComplex& c : src)
            c = analysis::Complex(dist(gen), dist(gen));

        fftwf_complex* in = fftwf_alloc_complex(n);
        fftwf_complex* out = fftwf_alloc_complex(n);
        fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, flags);
        for (int i = 0; i < n; ++i) {
            in[i][0] = src[i].Re;
            in[i][1] = src[i].Im;
        }

        // Both compute the same transform: check before timing.
        analysis::ForwardFFT(src.data(), dst.data(), n);
        fftwf_execute(plan);
        double diff = 0;
        for (int i = 0; i < n; ++i)
            diff = std::max(diff, static_cast<double>(std::hypot(dst[i].Re - out[i][0],
                                                                 dst[i].Im - out[i][1])));

        const auto [ours, theirs] = BestOfRuns(
            [&] {
                analysis::ForwardFFT(src.data(), dst.data(), n);
                sink = dst[1].Re;
            },
            [&] {
                fftwf_execute(plan);
                sink = out[1][0];
            },
            seconds);
        std::printf("%6d %16.1f %16.1f %8.2f %12.3g\n", n, ours, theirs, ours / theirs, diff);

        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
    return 0;
}
