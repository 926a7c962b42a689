#include "canvas/qt/QtPrintJob.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <stdexcept>

#include "canvas/qt/QPainterCanvas.h"

namespace canvas {

namespace {

bool NoPrinter(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::NativeFormat &&
           (QPrinterInfo::availablePrinterNames().isEmpty() || printer.printerName().isEmpty());
}

} // namespace

QtPrintJob::QtPrintJob(QPrinter& printer, std::string pdfPath)
    : printer_(printer), pdfPath_(std::move(pdfPath))
{
}

QtPrintJob::~QtPrintJob()
{
    if (Printing())
        EndDoc();
}

void QtPrintJob::SetOrientation(Orientation orientation)
{
    orientation_ = orientation;
    printer_.setPageOrientation(orientation == Orientation::Landscape ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait);
}

bool QtPrintJob::BeginDoc()
{
    if (Printing())
        return false;
    toPdf_ = printer_.outputFormat() == QPrinter::PdfFormat;
    if (NoPrinter(printer_)) {
        if (pdfPath_.empty())
            return false;
        printer_.setOutputFormat(QPrinter::PdfFormat);
        toPdf_ = true;
    }
    if (toPdf_ && !pdfPath_.empty())
        printer_.setOutputFileName(QString::fromStdString(pdfPath_));
    if (toPdf_ && printer_.outputFileName().isEmpty())
        return false; // a PDF with nowhere to go
    printer_.setDocName(QString::fromStdString(title_));
    printer_.setCreator(QString::fromStdString(title_));
    SetOrientation(orientation_);
    try {
        canvas_ = std::make_unique<QPainterCanvas>(printer_);
    } catch (const std::runtime_error&) {
        return false;
    }
    page_ = 1;
    return true;
}

void QtPrintJob::NewPage()
{
    if (!Printing())
        throw std::logic_error("no document is being printed");
    canvas_->FinishPendingDrawing();
    printer_.newPage();
    ++page_;
}

void QtPrintJob::EndDoc()
{
    if (!Printing())
        throw std::logic_error("no document is being printed");
    canvas_->FinishPendingDrawing();
    canvas_.reset(); // ends the painter: the document goes out
}

Canvas& QtPrintJob::PageCanvas()
{
    if (!Printing())
        throw std::logic_error("no document is being printed");
    return *canvas_;
}

int QtPrintJob::PageWidth() const
{
    return canvas_ ? canvas_->width() : printer_.width();
}

int QtPrintJob::PageHeight() const
{
    return canvas_ ? canvas_->height() : printer_.height();
}

} // namespace canvas
