#pragma once
#include <memory>
#include <string>

#include "canvas/PrintJob.h"

class QPrinter;

namespace canvas {

class QPainterCanvas;

// A print job on a QPrinter (the one the printer set-up dialog configured). When the
// system offers no printer at all, the document is written as a PDF file to `pdfPath`
// instead, so printing works without a printer; with neither, BeginDoc fails.
class QtPrintJob : public PrintJob {
public:
    explicit QtPrintJob(QPrinter& printer, std::string pdfPath = {});
    ~QtPrintJob() override;

    void SetTitle(const std::string& title) override { title_ = title; }
    void SetOrientation(Orientation orientation) override;
    Orientation GetOrientation() const override { return orientation_; }

    bool BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    bool Printing() const override { return canvas_ != nullptr; }

    Canvas& PageCanvas() override;
    int PageNumber() const override { return page_; }
    int PageWidth() const override;
    int PageHeight() const override;

    // True when the document went (or goes) to the PDF file rather than a printer.
    bool ToPdf() const { return toPdf_; }

private:
    QPrinter& printer_;
    std::string pdfPath_;
    std::string title_;
    Orientation orientation_ = Orientation::Portrait;
    std::unique_ptr<QPainterCanvas> canvas_;
    int page_ = 0;
    bool toPdf_ = false;
};

} // namespace canvas
