#include "recorder/ExportCommand.h"

#include <memory>
#include <ostream>

#include "files/Extension.h"
#include "files/RecordIo.h"
#include "recorder/CsvExport.h"
#include "recorder/RecordFile.h"

namespace recorder {

namespace {

constexpr const char *kUsage =
    "usage: modbus-recorder export FILE.kqb --out FILE.csv\n"
    "Writes the CSV export of a record file: a header line with the twelve place names,\n"
    "then every sample (index, date and time, twelve values), as File > Export Excel does\n"
    "on the Open Record page.\n"
    "  --out FILE.csv  the file to write (created or replaced; the name is used as given)\n";

struct ExportOptions {
    std::string file;
    std::string out;
};

bool ParseArguments(const std::vector<std::string> &args, ExportOptions &o, std::string &problem) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--out") {
            if (i + 1 >= args.size()) {
                problem = "--out needs a value";
                return false;
            }
            o.out = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            problem = "unknown option " + a;
            return false;
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            problem = "expected one file, got \"" + o.file + "\" and \"" + a + "\"";
            return false;
        }
    }
    if (o.file.empty())
        problem = "expected a record file";
    else if (!files::RecorderBlockExtension().Matches(o.file))
        problem = "\"" + o.file + "\" is not a record file (.kqb)";
    else if (o.out.empty())
        problem = "--out FILE.csv is required";
    return problem.empty();
}

} // namespace

int RunExportCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage;
        return 0;
    }
    ExportOptions o;
    std::string problem;
    if (!ParseArguments(args, o, problem)) {
        err << "modbus-recorder export: " << problem << "\n" << kUsage;
        return 2;
    }
    // The arrays take no memory until the file's samples are read into them.
    auto opened = std::make_unique<RecordControlType>();
    for (auto &values : opened->Values)
        values.allocate(kCapacity);
    opened->Times.allocate(kCapacity);
    try {
        const OpenResult read = ReadRecordFile(o.file, *opened);
        if (read.truncated())
            err << "modbus-recorder export: \"" << o.file << "\" holds " << read.blocksInFile
                << " blocks; the first " << read.blocksRead << " are exported\n";
    } catch (const RecordFileError &e) {
        err << "modbus-recorder export: " << e.what() << "\n";
        return 1;
    }
    try {
        WriteRecordingCsv(o.out, *opened, OpenedSamples(*opened));
    } catch (const files::FileError &e) {
        err << "modbus-recorder export: " << ExportFailure(o.out, e) << "\n";
        return 1;
    }
    return 0;
}

} // namespace recorder
