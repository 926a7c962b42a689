/*
 * Runs one print job on a QPrinter by drawing through a QPainterCanvas. BeginDoc clears the last
 * failure and calls begin, which falls back to a PDF file when there is no printer, names the
 * document and opens the canvas. The job counts as printing exactly while that canvas exists.
 * NewPage and EndDoc flush pending drawing first; EndDoc destroys the canvas to send the document
 * out, and the destructor does this for a job left open.
 */
#include "canvas/qt/QtPrintJob.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <stdexcept>

#include "canvas/qt/QPainterCanvas.h"

namespace canvas {

namespace {

// Nothing to print on: no printer chosen (the system has none), or a PDF file without
// a name, which is what a printer left on a machine without print support holds.
bool NoPrinter(const QPrinter& printer)
{
    // PDF output counts as no printer only when it lacks a file name.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return printer.outputFileName().isEmpty();
    return QPrinterInfo::availablePrinterNames().isEmpty() || printer.printerName().isEmpty();
}

std::string Native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdString();
}

} // namespace

QtPrintJob::QtPrintJob(QPrinter& printer, std::string pdfPath, int pdfResolution)
    : printer_(printer), pdfPath_(std::move(pdfPath)), pdfResolution_(pdfResolution)
{
}

QtPrintJob::~QtPrintJob()
{
    if (Printing())
        EndDoc();
}

void QtPrintJob::SetOrientation(Orientation orientation)
{
    printer_.setPageOrientation(orientation == Orientation::Landscape ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait);
}

Orientation QtPrintJob::GetOrientation() const
{
    return printer_.pageLayout().orientation() == QPageLayout::Landscape ? Orientation::Landscape
                                                                         : Orientation::Portrait;
}

int QtPrintJob::Copies() const
{
    // When the printer makes the copies itself, the document is drawn once; otherwise the caller
    // repeats it: copyCount 3 without that support gives 3, with it 1.
    return printer_.supportsMultipleCopies() ? 1 : std::max(1, printer_.copyCount());
}

bool QtPrintJob::Collate() const
{
    return printer_.collateCopies();
}

bool QtPrintJob::BeginDoc()
{
    // A second BeginDoc during a job fails and leaves failure_ as it was.
    if (Printing())
        return false;
    failure_.clear();
    if (!begin())
        return false;
    // The page number starts at 1 only once the document has begun.
    page_ = 1;
    return true;
}

bool QtPrintJob::begin()
{
    if (NoPrinter(printer_)) {
        if (pdfPath_.empty()) {
            failure_ = "there is no printer to print on";
            return false;
        }
        const QString file = QString::fromStdString(pdfPath_);
        const QString folder = QFileInfo(file).absolutePath();
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(folder)) {
            failure_ = "there is no printer, and the folder " + Native(folder) +
                       " for the PDF file could not be made";
            return false;
        }
        // The paper, orientation and copies stay as they were set.
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(file);
    }
    // This is true for a PDF file chosen in the set-up as well as for the fallback.
    toPdf_ = printer_.outputFormat() == QPrinter::PdfFormat;
    // A resolution of 0 or less keeps the printer's own.
    if (toPdf_ && pdfResolution_ > 0)
        printer_.setResolution(pdfResolution_);
    printer_.setDocName(QString::fromStdString(title_));
    printer_.setCreator(QString::fromStdString(title_));
    try {
        // If the canvas cannot start, canvas_ stays null, so Printing() stays false.
        canvas_ = std::make_unique<QPainterCanvas>(printer_);
    } catch (const std::runtime_error&) {
        failure_ = toPdf_ ? "the file " + Native(QFileInfo(printer_.outputFileName()).absoluteFilePath()) +
                                " could not be written"
                          : "the printer " + printer_.printerName().toStdString() +
                                " did not take the document";
        return false;
    }
    return true;
}

void QtPrintJob::NewPage()
{
    if (!Printing())
        throw std::logic_error("no document is being printed");
    // Flushed before newPage so that pending drawing lands on the page it was meant for.
    canvas_->FinishPendingDrawing();
    printer_.newPage();
    ++page_;
}

void QtPrintJob::EndDoc()
{
    if (!Printing())
        throw std::logic_error("no document is being printed");
    canvas_->FinishPendingDrawing();
    // Printing() is false from here on, so the destructor does not end the document again.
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
    // Before BeginDoc the size comes from the printer's current settings.
    return canvas_ ? canvas_->width() : printer_.width();
}

int QtPrintJob::PageHeight() const
{
    return canvas_ ? canvas_->height() : printer_.height();
}

} // namespace canvas
