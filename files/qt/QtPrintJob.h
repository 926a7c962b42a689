#pragma once
#include <memory>
#include <string>

#include "files/PrintJob.h"

class QPagedPaintDevice;
class QPdfWriter;
class QPrinter;

namespace display {
class QPainterCanvas;
}

namespace files {

// A print job through Qt: on the printer the set-up dialog configured (a real printer,
// or a PDF file when the user chose to print to a file, which Qt offers also when no
// printer is installed), or straight into a PDF file. The page canvas draws with the
// exact pixel rules of the views in the device's pixels.
class QtPrintJob : public PrintJob {
public:
    explicit QtPrintJob(QPrinter& printer);
    QtPrintJob(const std::string& pdfPath, const PdfPage& page);
    ~QtPrintJob() override;

    void SetTitle(const std::string& title) override;
    display::Canvas& BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    int PageWidth() const override;
    int PageHeight() const override;

private:
    // The file the job writes, when it writes one.
    std::string OutputFile() const;

    QPrinter* printer_ = nullptr;
    std::unique_ptr<QPdfWriter> pdf_;
    QPagedPaintDevice* device_ = nullptr;
    std::string pdfPath_;
    std::unique_ptr<display::QPainterCanvas> canvas_;
};

} // namespace files
