// Time of the recorder's CSV export of a full recording (900000 samples of twelve
// channels) beside a plain loop that writes the same rows with snprintf("%.15g") and
// fwrite, in the same run and into the same folder. Prints the best of several rounds of
// each and their ratio; the goal is an export within 0.6 of the loop's time. Both files
// are compared: the export must write the loop's bytes.
//
// Usage: recorder_csv_bench [rounds] [folder]   (default 3 rounds, $TMPDIR or /tmp)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "recorder/CsvExport.h"
#include "toolkit/EventLoop.h"

namespace {

using Clock = std::chrono::steady_clock;

// Twelve measured quantities sampled once a second: voltages, currents, powers, power
// factor and frequency, each wandering with noise, as a day-long recording holds them.
void FillRecording(recorder::RecordControlType &r) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double base[12] = {230, 231, 229, 12.5, 11.8, 13.1, 2875, 2726, 2999, 0.97, 50, 8612};
    const double spread[12] = {0.8, 0.8, 0.8, 0.3, 0.3, 0.3, 40, 40, 40, 0.005, 0.01, 90};
    const double start = toolkit::EncodeDateTime(2026, 3, 1, 8, 0, 0);
    for (int s = 0; s < recorder::kCapacity; ++s) {
        for (int k = 0; k < 12; ++k)
            r.Values[k][s] = static_cast<float>(base[k] + spread[k] * noise(rng));
        r.Times[s] = start + s / 86400.0;
    }
    for (int k = 0; k < 12; ++k)
        r.PlaceName[k] = "Channel " + std::to_string(k + 1);
    r.Count = r.LastIndex = recorder::kCapacity;
}

// The same rows through the C library, as a plain exporter would write them.
void PrintfExport(const std::string &path, const recorder::RecordControlType &r, int samples) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fputs("Index,Time,", f);
    for (int c = 0; c < 12; ++c)
        std::fprintf(f, "CH%d:%s,", c + 1, r.PlaceName[c].c_str());
    std::fputs("\r\n", f);
    char line[512];
    for (int s = 0; s < samples; ++s) {
        const toolkit::DateTimeFields t = toolkit::DecodeDateTime(r.Times[s]);
        int n = std::snprintf(line, sizeof line, "%d,%04d-%02d-%02d %02d:%02d:%02d,", s, t.year,
                              t.month, t.day, t.hour, t.minute, t.second);
        for (int c = 0; c < 12; ++c)
            n += std::snprintf(line + n, sizeof line - n, "%.15g,",
                               static_cast<double>(r.Values[c][s]));
        n += std::snprintf(line + n, sizeof line - n, "\r\n");
        std::fwrite(line, 1, static_cast<std::size_t>(n), f);
    }
    std::fclose(f);
}

template <class F> double BestSeconds(int rounds, F &&work) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const char *tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder = argc > 2 ? argv[2] : (tmp && *tmp ? tmp : "/tmp");
    const std::string exportPath = (folder / "recorder_csv_bench_export.csv").string();
    const std::string printfPath = (folder / "recorder_csv_bench_printf.csv").string();

    recorder::RecorderState state;
    recorder::InitializeRecorder(state);
    auto &r = state.RecordControl;
    FillRecording(r);
    const int samples = recorder::LiveSamples(r);

    const double exportSeconds =
        BestSeconds(rounds, [&] { recorder::WriteRecordingCsv(exportPath, r, samples); });
    const double printfSeconds = BestSeconds(rounds, [&] { PrintfExport(printfPath, r, samples); });
    const bool same = ReadText(exportPath) == ReadText(printfPath);

    std::printf("recorder CSV export, %d samples x 12 channels, best of %d rounds\n", samples,
                rounds);
    std::printf("  export (%%.15g form, buffered)      %7.1f ms  %6.1f MB\n", exportSeconds * 1e3,
                std::filesystem::file_size(exportPath) / 1e6);
    std::printf("  snprintf(\"%%.15g\") + fwrite        %7.1f ms  %6.1f MB\n", printfSeconds * 1e3,
                std::filesystem::file_size(printfPath) / 1e6);
    std::printf("  same bytes: %s\n", same ? "yes" : "NO");
    std::printf("  ratio %.2f (goal <= 0.60)\n", exportSeconds / printfSeconds);
    std::filesystem::remove(exportPath);
    std::filesystem::remove(printfPath);
    return same ? 0 : 1;
}
