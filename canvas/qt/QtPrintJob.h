#pragma once
#include <memory>
#include <string>

#include "canvas/PrintJob.h"

class QPrinter;

namespace canvas {

class QPainterCanvas;

// A print job on a QPrinter, as the printer set-up dialog left it: its printer or PDF
// file, paper, orientation and copies. Only when the system offers no printer at all
// (nor a PDF file to print to) does the document go to the PDF file `pdfPath` instead,
// in a folder made for it when missing; with neither, BeginDoc fails. A document that
// goes to a PDF file is drawn at `pdfResolution` dots per inch when one is given.
class QtPrintJob : public PrintJob {
public:
    explicit QtPrintJob(QPrinter& printer, std::string pdfPath = {}, int pdfResolution = 0);
    ~QtPrintJob() override;

    void SetTitle(const std::string& title) override { title_ = title; }
    void SetOrientation(Orientation orientation) override;
    Orientation GetOrientation() const override;

    bool BeginDoc() override;
    std::string BeginDocFailure() const override { return failure_; }
    int Copies() const override;
    bool Collate() const override;
    void NewPage() override;
    void EndDoc() override;
    bool Printing() const override { return canvas_ != nullptr; }

    Canvas& PageCanvas() override;
    int PageNumber() const override { return page_; }
    int PageWidth() const override;
    int PageHeight() const override;

    // True when the document went (or goes) to a PDF file rather than a printer.
    bool ToPdf() const { return toPdf_; }

private:
    bool begin();

    QPrinter& printer_;
    std::string pdfPath_;
    int pdfResolution_;
    std::string title_;
    std::string failure_;
    std::unique_ptr<QPainterCanvas> canvas_;
    int page_ = 0;
    bool toPdf_ = false;
};

} // namespace canvas
