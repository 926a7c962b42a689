#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace recorder {

// modbus-recorder export FILE.kqb --out FILE.csv
// Writes the CSV export of a record file, the same bytes as File > "Export Excel" on the
// Open Record page. Exit status: 0 written, 1 the record file could not be read or the
// CSV not written (with the reason; an incomplete CSV is removed), 2 a usage error.
int RunExportCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace recorder
