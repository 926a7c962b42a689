#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "analyzer/RenderCommand.h"
#include "analyzer/ReportCommand.h"

namespace analyzer {

// Whether the command's input file (its first argument that is no option or option
// value) is a trend log, FILE.csv: render and report then draw its trend.
bool NamesTrendLog(const std::vector<std::string>& args);

// power-analyzer render FILE.csv --out FILE.png [--size WxH] [--parameters LIST]
//                               [--from TIME] [--to TIME]
int RunTrendRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const RenderBackend& backend);

// power-analyzer report FILE.csv --out FILE.pdf [--parameters LIST] [--landscape]
//                               [--page-size A4|Letter]
// A summary page (period, intervals, gaps, each parameter's overall minimum, average
// and maximum with their times), then the plots, four parameters a page.
int RunTrendReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const ReportBackend& backend);

extern const char* const kTrendRenderUsage;
extern const char* const kTrendReportUsage;

} // namespace analyzer
