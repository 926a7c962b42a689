/*
 * Sets up a Qt print job that writes a PDF file on a printer object owned through the PdfPrinter
 * base, with A4 or Letter paper and no printer margins.
 */
#include "files/qt/PdfFileJob.h"

#include <QMarginsF>
#include <QPageSize>
#include <QPrinter>

namespace files {

PdfPrinter::PdfPrinter() : printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

PdfPrinter::~PdfPrinter() = default;

PdfFileJob::PdfFileJob(const std::string& path, PaperSize size) : canvas::QtPrintJob(*printer)
{
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(path));
    // Page sizes in pixels follow from this resolution, so the reports' geometry scales with it.
    printer->setResolution(kPdfResolution);
    printer->setPageSize(QPageSize(size == PaperSize::Letter ? QPageSize::Letter : QPageSize::A4));
    printer->setFullPage(true);
    printer->setPageMargins(QMarginsF(0, 0, 0, 0));
}

} // namespace files
