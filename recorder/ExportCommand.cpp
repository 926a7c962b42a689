/*
 * Runs the export subcommand, which writes a record file out as CSV. Arguments are parsed first,
 * then the file is read into a newly allocated RecordControlType, and WriteRecordingCsv writes the
 * CSV while a Progress object reports on the error stream. RunExportCommand installs SIGINT and
 * SIGTERM handlers that set a static flag. It passes that flag to RunExport, together with whether
 * stderr is a terminal. The writer's callback reports progress and returns false once the flag is
 * set, so the writer stops early. The exit status is 0 when every sample is written, 1 on a read,
 * write or interruption failure, and 2 on a usage error.
 */
#include "recorder/ExportCommand.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <ostream>

#include "files/Extension.h"
#include "files/RecordIo.h"
#include "recorder/CsvExport.h"
#include "recorder/RecordFile.h"
#include "toolkit/CommandArguments.h"

namespace recorder {

namespace {

constexpr const char *kUsage =
    "usage: modbus-recorder export FILE.kqb --out FILE.csv\n"
    "Writes the CSV export of a record file: a header line with the twelve place names,\n"
    "then every sample (index, date and time, twelve values), as File > Export Excel does\n"
    "on the Open Record page.\n"
    "  --out FILE.csv  the file to write (created or replaced; the name is used as given)\n";

constexpr char kPrefix[] = "modbus-recorder export: ";

// Progress on the error stream: a bar on a terminal, otherwise a plain line every
// 100000 samples. Small exports (under 100000 samples) show nothing.
class Progress {
public:
    // Progress is shown only when the total reaches 100000 samples, so smaller exports print
    // nothing.
    Progress(std::ostream &err, bool terminal, std::int32_t total)
        : err_(err), terminal_(terminal), total_(total), shown_(total >= 100000) {}
    void show(std::int32_t done) {
        if (!shown_)
            return;
        if (terminal_) {
            const int width = 30;
            // The product is taken in 64 bits so that large counts cannot overflow. For example,
            // with done 150000 and total 300000, 150000*30/300000 gives 15 filled cells.
            const int filled = static_cast<int>(static_cast<std::int64_t>(done) * width / total_);
            char line[120];
            // The leading \r returns to the start of the line, so each call overwrites the
            // previous bar. %.*s prints filled characters of the 30 '#' string, and %*s pads the
            // rest of the bar with width-filled spaces.
            std::snprintf(line, sizeof line, "\r[%.*s%*s] %3d%%  %d of %d samples", filled,
                          "##############################", width - filled, "",
                          static_cast<int>(static_cast<std::int64_t>(done) * 100 / total_), done,
                          total_);
            err_ << line << std::flush;
        } else if (done % 100000 == 0 || done == total_) {
            err_ << done << " of " << total_ << " samples\n" << std::flush;
        }
    }
    void end() {
        // This newline ends the \r-overwritten bar line, so later messages start on a fresh line.
        if (shown_ && terminal_)
            err_ << "\n";
    }

private:
    std::ostream &err_;
    bool terminal_;
    std::int32_t total_;
    bool shown_;
};

struct ExportOptions {
    std::string file;
    std::string out;
};

// Any argument other than --out is taken as the input file through TakeInputFile. Once all
// arguments are read, the first failing check sets problem: the file is missing, its extension is
// not .kqb, or --out is missing. The function succeeds only when problem stays empty.
bool ParseArguments(const std::vector<std::string> &args, ExportOptions &o, std::string &problem) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--out") {
            if (!toolkit::HasOptionValue(args, i, problem))
                return false;
            // The pre-increment consumes the option's value, so the loop does not treat it as the
            // input file.
            o.out = args[++i];
        } else if (!toolkit::TakeInputFile(a, o.file, "file", problem)) {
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
    // The flag is static so that the captureless lambda below can reach it. Only a captureless
    // lambda converts to the plain function pointer that sa_handler needs.
    static volatile std::sig_atomic_t stop = 0;
    struct sigaction sa {};
    sa.sa_handler = [](int) { stop = 1; };
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Whether stderr is a terminal decides between the redrawn bar and plain progress lines.
    return RunExport(args, out, err, &stop, isatty(STDERR_FILENO) != 0);
}

int RunExport(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
              const volatile std::sig_atomic_t *stop, bool terminal) {
    // Help is printed only when it is the sole argument; anywhere else it goes to the parser as an
    // input-file name.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage;
        return 0;
    }
    ExportOptions o;
    std::string problem;
    if (!ParseArguments(args, o, problem)) {
        err << kPrefix << problem << "\n" << kUsage;
        return 2;
    }
    // The arrays take no memory until the file's samples are read into them.
    auto opened = std::make_unique<RecordControlType>();
    for (auto &values : opened->Values)
        values.allocate(kCapacity);
    opened->Times.allocate(kCapacity);
    try {
        const OpenResult read = ReadRecordFile(o.file, *opened);
        // A truncated read is reported but not fatal: the blocks that were read are still
        // exported.
        if (read.truncated())
            err << kPrefix << "\"" << o.file << "\" holds " << read.blocksInFile
                << " blocks; the first " << read.blocksRead << " are exported\n";
    } catch (const RecordFileError &e) {
        err << kPrefix << e.what() << "\n";
        return 1;
    }
    const std::int32_t samples = OpenedSamples(*opened);
    Progress progress(err, terminal, samples);
    std::int32_t written = 0;
    try {
        written = WriteRecordingCsv(o.out, *opened, samples, [&](std::int32_t done) {
            progress.show(done);
            // Returning false asks the writer to stop. A null stop pointer never stops the export.
            return !(stop && *stop);
        });
    } catch (const files::FileError &e) {
        // The bar line is ended before the error so the message starts on its own line.
        progress.end();
        err << kPrefix << ExportFailure(o.out, e) << "\n";
        return 1;
    }
    // A count below the total can only come from the callback refusing to continue, so this case
    // is reported as an interruption.
    if (written < samples) {
        progress.end();
        err << kPrefix << "interrupted; " << written << " of " << samples
            << " samples written to \"" << o.out << "\"\n";
        return 1;
    }
    // This final call makes the bar show 100%, or prints the closing line, even when the last
    // callback came earlier.
    progress.show(samples);
    progress.end();
    return 0;
}

} // namespace recorder
