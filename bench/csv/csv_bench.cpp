// Time of the record CSV export of a full recording (576001 samples of six signals)
// beside a plain loop that writes the same rows with snprintf("%.15g") and fwrite, in the
// same run and into the same folder. Prints the best of several rounds of each and their
// ratio; the goal is an export within 0.6 of the loop's time while writing the export's
// exact number form.
//
// Usage: csv_bench [rounds] [folder]   (default 5 rounds, $TMPDIR or /tmp)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "files/CsvExport.h"

namespace {

using Clock = std::chrono::steady_clock;

// A 120 s recording at 32 points per cycle of 50 Hz mains (the largest plan): three
// phases of voltage and current with some harmonics and converter noise, and genes as
// the instrument sends them.
std::unique_ptr<protocol::RecordDataType> FullRecording()
{
    auto r = std::make_unique<protocol::RecordDataType>();
    r->Total_Record_quantity = protocol::kRecordSamples;
    r->Sampling_Rate = 1.0f / 1600;
    r->U1Gene = r->U2Gene = r->U3Gene = 0.0107421875f * 1.0031f;
    r->I1Gene = r->I2Gene = r->I3Gene = 0.000152587890625f * 0.9987f;
    std::mt19937 noise(1);
    std::normal_distribution<double> lsb(0.0, 3.0);
    const double pi = std::acos(-1.0);
    std::int16_t* signals[] = {r->U1_Sampling, r->I1_Sampling, r->U2_Sampling,
                               r->I2_Sampling, r->U3_Sampling, r->I3_Sampling};
    for (int s = 0; s < 6; ++s) {
        const double amplitude = s % 2 == 0 ? 30000 : 24000;
        const double phase = -2 * pi / 3 * (s / 2) - (s % 2 ? pi / 6 : 0);
        for (std::uint32_t k = 0; k < protocol::kRecordSamples; ++k) {
            const double t = 2 * pi * k / 32 + phase;
            const double v = amplitude * (std::sin(t) + 0.05 * std::sin(3 * t) + 0.02 * std::sin(5 * t));
            signals[s][k] = static_cast<std::int16_t>(std::lround(std::clamp(v + lsb(noise), -32768.0, 32767.0)));
        }
    }
    return r;
}

// The same rows through the C library's general format, as a plain exporter would write them.
void PrintfExport(const std::string& path, const protocol::RecordDataType& r)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    const std::string_view header = files::kSampleTableHeader;
    std::fwrite(header.data(), 1, header.size(), f);
    std::fwrite("\r\n", 1, 2, f);
    const std::int16_t* s[] = {r.U1_Sampling, r.I1_Sampling, r.U2_Sampling,
                               r.I2_Sampling, r.U3_Sampling, r.I3_Sampling};
    const double gene[] = {r.U1Gene, r.I1Gene, r.U2Gene, r.I2Gene, r.U3Gene, r.I3Gene};
    char line[512];
    for (std::uint32_t k = 0; k < r.Total_Record_quantity; ++k) {
        int n = std::snprintf(line, sizeof line, "%u", k);
        for (int c = 0; c < 6; ++c)
            n += std::snprintf(line + n, sizeof line - n, c == 0 ? ",%.15g" : ",,%.15g", s[c][k] * gene[c]);
        n += std::snprintf(line + n, sizeof line - n, ",\r\n");
        std::fwrite(line, 1, static_cast<std::size_t>(n), f);
    }
    std::fclose(f);
}

template <class F>
double BestSeconds(int rounds, F&& work)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder = argc > 2 ? argv[2] : (tmp && *tmp ? tmp : "/tmp");
    const std::string exportPath = (folder / "csv_bench_export.csv").string();
    const std::string printfPath = (folder / "csv_bench_printf.csv").string();

    const auto recording = FullRecording();
    const double exportSeconds = BestSeconds(rounds, [&] { files::WriteRecordCsv(exportPath, *recording); });
    const double printfSeconds = BestSeconds(rounds, [&] { PrintfExport(printfPath, *recording); });

    std::printf("record CSV export, %u samples, best of %d rounds\n", protocol::kRecordSamples, rounds);
    std::printf("  export (general form, 15 digits)  %7.1f ms  %6.1f MB\n", exportSeconds * 1e3,
                std::filesystem::file_size(exportPath) / 1e6);
    std::printf("  snprintf(\"%%.15g\") + fwrite        %7.1f ms  %6.1f MB\n", printfSeconds * 1e3,
                std::filesystem::file_size(printfPath) / 1e6);
    std::printf("  ratio %.2f (goal <= 0.60)\n", exportSeconds / printfSeconds);
    std::filesystem::remove(exportPath);
    std::filesystem::remove(printfPath);
    return 0;
}
