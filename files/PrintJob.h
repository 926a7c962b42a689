#pragma once
#include <stdexcept>
#include <string>

#include "display/Canvas.h"

namespace files {

// A print job as the reports drive it: a title, a document of pages drawn on one page
// canvas, the page size in the printer's pixels. Back ends: a printer or a PDF file
// (Qt), and a recording for tests.
class PrintJob {
public:
    virtual ~PrintJob() = default;

    // The job's name in the print queue (and a PDF's title). Before BeginDoc.
    virtual void SetTitle(const std::string& title) = 0;
    // Starts the document; returns the canvas of its pages, which stays the same for the
    // whole document (pen, brush and font carry over to the next page).
    virtual display::Canvas& BeginDoc() = 0;
    // Ends the page and starts the next one.
    virtual void NewPage() = 0;
    // Ends the document and hands it to the printer; throws PrintError on failure.
    virtual void EndDoc() = 0;

    // The printable page in printer pixels.
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
};

// The page of a PDF the reports are written to without a printer.
struct PdfPage {
    enum class Size { A4, Letter };
    Size size = Size::A4;
    bool landscape = false;
    // Printer pixels per inch: 300, as a common laser printer, so that the views'
    // one-pixel lines stay visible and their texts sharp.
    int dpi = 300;
};

// A printer or PDF file that could not be started or written.
class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace files
