#pragma once
#include <memory>
#include <string>

#include "canvas/qt/QtPrintJob.h"
#include "files/Reports.h"

class QPrinter;

namespace files {

// Printer pixels per inch of the PDF files the reports write: a common laser printer's,
// so that the views' one-pixel lines stay visible (a PDF printer's own 1200 dpi would
// make them hairlines).
constexpr int kPdfResolution = 300;

// The printer a PdfFileJob writes through; a base of its own so that it is made before
// the job and outlives it.
struct PdfPrinter {
    PdfPrinter();
    ~PdfPrinter();
    std::unique_ptr<QPrinter> printer;
};

// A print job straight into a PDF file of the paper size, with the whole sheet as the
// page (the reports keep their own margins); portrait until SetOrientation.
class PdfFileJob : private PdfPrinter, public canvas::QtPrintJob {
public:
    PdfFileJob(const std::string& path, PaperSize size);
};

} // namespace files
