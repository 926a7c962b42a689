#pragma once
#include <csignal>
#include <iosfwd>
#include <string>
#include <vector>

namespace recorder {

// modbus-recorder export FILE.kqb --out FILE.csv
// Writes the CSV export of a record file, the same bytes as File > "Export Excel" on the
// Open Record page, with progress on the error stream. Exit status: 0 written, 1 the
// record file could not be read, the CSV not written (with the reason; an incomplete CSV
// is removed) or the export interrupted by Ctrl-C or SIGTERM (the lines written so far
// are kept), 2 a usage error.
int RunExportCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

// The same with its stop flag (set when the export is to stop) and the kind of error
// stream: a terminal gets a progress bar, anything else a line per 100000 samples.
int RunExport(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
              const volatile std::sig_atomic_t *stop, bool terminal);

} // namespace recorder
