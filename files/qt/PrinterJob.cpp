/*
 * Makes a report's Qt print job on the given printer, handing the job a fallback PDF path made
 * from the folder and title, and the reports' resolution.
 */
#include "files/qt/PrinterJob.h"

#include <filesystem>

#include "canvas/qt/QtPrintJob.h"
#include "files/qt/PdfFileJob.h"

namespace files {

std::unique_ptr<canvas::PrintJob> PrinterJob(QPrinter& printer, const std::string& title,
                                             const std::string& fallbackFolder)
{
    const std::string pdf = (std::filesystem::path(fallbackFolder) / (title + ".pdf")).string();
    return std::make_unique<canvas::QtPrintJob>(printer, pdf, kPdfResolution);
}

} // namespace files
