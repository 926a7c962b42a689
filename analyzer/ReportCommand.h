#pragma once
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "canvas/PrintJob.h"
#include "files/Reports.h"
#include "settings/Locations.h"

namespace analyzer {

// What the report command prints on: a job that writes a PDF file of a paper size at a
// path (portrait until the command sets the orientation).
struct ReportBackend {
    std::function<std::unique_ptr<canvas::PrintJob>(const std::string& path, files::PaperSize size)>
        makePdfJob;
};

// power-analyzer report FILE.kqm3|FILE.kqr3 --out FILE.pdf [--landscape]
//   [--page-size A4|Letter] [--project TEXT --organization TEXT --operator TEXT --date TEXT]
// Prints the analysis report of a measurement file or the record report of a record
// file into a PDF, the same pages the print buttons give. The view colours, the pen width
// and the footer's project, organization and operator come from the saved settings in
// `files` unless given; the date defaults to `today` (days since 1899-12-30) as
// yyyy-mm-dd. A record file prints its saved window with every trace. Exit status:
// 0 written, 1 a file could not be read or the PDF not written, 2 a usage error.
int RunReportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const ReportBackend& backend, const settings::Locations& files, double today);

} // namespace analyzer
