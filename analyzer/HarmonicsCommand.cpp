/*
 * Prints the harmonic spectra of a measurement file as CSV. The file's first record is read.
 * HarmonicAnalysis then runs once per input, at the first page index of that input, and rows n = 0
 * to 53 of the array it filled are added to one string. The string is written and checked once at
 * the end.
 */
#include "analyzer/HarmonicsCommand.h"

#include <charconv>
#include <memory>

#include "analysis/Harmonics.h"
#include "files/MeasurementFile.h"
#include "protocol/SamplingData.h"

namespace analyzer {

using namespace analysis;

namespace {

// 53 is below kZDataFilled (128), so every row reads an entry the analysis filled.
constexpr int kLastHarmonic = 53;
constexpr const char* kUsage = "usage: power-analyzer harmonics FILE.kqm3\n"
                               "Prints the harmonic spectra (n = 0 to 53) of the six inputs of a "
                               "measurement file as CSV.\n";

// Reads the first record of a measurement file; a longer file's remaining bytes are ignored.
// On failure returns false with the reason in problem.
bool ReadMeasurement(const std::string& path, protocol::SamplingDataType& data,
                     std::string& problem)
{
    try {
        files::ReadMeasurementFile(path, data);
        return true;
    } catch (const files::ShortFileError& e) {
        problem = "too short for a measurement file (" + std::to_string(e.bytes) +
                  " bytes; a measurement is " + std::to_string(sizeof data) + " bytes)";
    } catch (const files::FileError& e) {
        problem = e.what();
    }
    return false;
}

void AppendNumber(std::string& s, float v)
{
    char buf[32];
    // to_chars with no format gives the shortest text that reads back to the same float, always
    // with '.'; 32 characters hold any float.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, res.ptr);
}

void AppendNumber(std::string& s, int v)
{
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, res.ptr);
}

} // namespace

int RunHarmonicsCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage;
        return 0;
    }
    if (args.size() != 1) {
        err << "power-analyzer harmonics: expected one measurement file\n" << kUsage;
        return 2;
    }
    const std::string& path = args[0];
    auto data = std::make_unique<protocol::SamplingDataType>();
    std::string problem;
    if (!ReadMeasurement(path, *data, problem)) {
        err << "power-analyzer harmonics: " << path << ": " << problem << '\n';
        return 1;
    }

    static constexpr const char* kNames[] = {"U1", "I1", "U2", "I2", "U3", "I3"};
    std::string csv = "input,n,rms,percent\n";
    ZData uz{}, iz{};
    // page = 2 x input gives 0 U1, 2 I1, 4 U2 ... 10 I3, in kNames order. HarmonicAnalysis writes
    // both arrays each call, so uz and iz can be reused across inputs.
    for (int input = 0; input < 6; ++input) {
        const int page = 2 * input;
        HarmonicAnalysis(*data, page, uz, iz);
        // Picks the array HarmonicAnalysis filled for this input; the other one is all zero.
        const ZData& z = IsVoltageInput(InputOfPage(page)) ? uz : iz;
        for (int n = 0; n <= kLastHarmonic; ++n) {
            csv += kNames[input];
            csv += ',';
            AppendNumber(csv, n);
            csv += ',';
            AppendNumber(csv, z[n]);
            csv += ',';
            // For n = 1 this is 100 unless the fundamental is below the floor FundamentalRatio
            // uses; n = 0 gives the DC value relative to the fundamental.
            AppendNumber(csv, PercentOfFundamental(z, n));
            csv += '\n';
        }
    }
    // The whole CSV is written at once, so a failing stream is found by one check after the flush.
    out << csv;
    out.flush();
    if (!out) {
        err << "power-analyzer harmonics: cannot write the output\n";
        return 1;
    }
    return 0;
}

} // namespace analyzer
