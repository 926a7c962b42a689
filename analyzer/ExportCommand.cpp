/*
 * Runs the export command. It parses one input file and --out, picks the reader by the input's
 * extension, and writes the CSV with the same functions the pages' CSV buttons use. A record file
 * is read into a heap-allocated RecordFileType and only its RecordData is written. A measurement
 * file is read with ReadMeasurementFile into a heap-allocated SamplingDataType.
 */
#include "analyzer/ExportCommand.h"

#include <memory>
#include <ostream>

#include "files/CsvExport.h"
#include "files/MeasurementFile.h"
#include "files/RecordFile.h"
#include "toolkit/CommandArguments.h"

namespace analyzer {

namespace {

constexpr const char* kUsage =
    "usage: power-analyzer export FILE.kqm3|FILE.kqr3 --out FILE.csv\n"
    "Writes the CSV export of a measurement file (the measured parameters and the six\n"
    "sampled waveforms in volts and amperes, as the CSV button of the Measure page does)\n"
    "or of a record file (every sample of the six signals, as the Record page's does).\n"
    "  --out FILE.csv  the file to write (created or replaced; the name is used as given)\n";

struct ExportOptions {
    std::string file;
    std::string out;
};

// Every argument other than --out and its value goes to TakeInputFile. The checks after the loop
// run in order (no file, wrong extension, no --out), so "export x.txt" reports the extension, not
// the missing --out.
bool ParseArguments(const std::vector<std::string>& args, ExportOptions& o, std::string& problem) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--out") {
            if (!toolkit::HasOptionValue(args, i, problem))
                return false;
            o.out = args[++i];
        } else if (!toolkit::TakeInputFile(a, o.file, "file", problem)) {
            return false;
        }
    }
    if (o.file.empty())
        problem = "expected a measurement file";
    else if (!files::HasMeasurementExtension(o.file) && !files::RecordExtension().Matches(o.file))
        problem =
            "\"" + o.file + "\" is neither a measurement file (.kqm3) nor a record file (.kqr3)";
    else if (o.out.empty())
        problem = "--out FILE.csv is required";
    return problem.empty();
}

} // namespace

int RunExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Help is given only when it is the sole argument; among others, "--help" goes through the
    // normal parsing.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage;
        return 0;
    }
    ExportOptions o;
    std::string problem;
    if (!ParseArguments(args, o, problem)) {
        err << "power-analyzer export: " << problem << "\n" << kUsage;
        return 2;
    }
    try {
        // The record extension is tested first; any other input passed the parsing checks with a
        // measurement extension.
        if (files::RecordExtension().Matches(o.file)) {
            auto file = std::make_unique<protocol::RecordFileType>();
            files::ReadRecord(o.file, *file, "a recording");
            files::WriteRecordCsv(o.out, file->RecordData);
        } else {
            auto data = std::make_unique<protocol::SamplingDataType>();
            files::ReadMeasurementFile(o.file, *data);
            files::WriteMeasurementCsv(o.out, *data);
        }
    } catch (const files::FileError& e) {
        err << "power-analyzer export: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace analyzer
