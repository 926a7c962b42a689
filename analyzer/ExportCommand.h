#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace analyzer {

// power-analyzer export FILE.kqm3|FILE.kqr3 --out FILE.csv
// Writes the CSV export of a measurement or record file, the same bytes as the CSV
// buttons of the Measure and Record pages. Exit status: 0 written, 1 the file could not
// be read or the CSV not written (with the reason), 2 a usage error.
int RunExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace analyzer
