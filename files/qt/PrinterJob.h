#pragma once
#include <memory>
#include <string>

#include "canvas/PrintJob.h"

class QPrinter;

namespace files {

// The job of a report on the printer the printer set-up dialog configured: its printer
// or the PDF file chosen there, with the paper, orientation and copies chosen there (a
// PDF file at the reports' resolution). On a machine with no printer at all the report
// goes to "<fallbackFolder>/<title>.pdf" instead, the folder made when missing.
std::unique_ptr<canvas::PrintJob> PrinterJob(QPrinter& printer, const std::string& title,
                                             const std::string& fallbackFolder);

} // namespace files
