/*
 * Drives a Qt paged device as a report print job, either a QPrinter the caller owns or a
 * QPdfWriter the job creates and owns. BeginDoc checks that any output file can be created and
 * then opens a painter canvas on the device; NewPage advances the device; EndDoc destroys the
 * canvas to finish the document and then checks the printer state and the file size. The canvas
 * exists only between BeginDoc and EndDoc, and the destructor uses that to tell an unfinished
 * document.
 */
#include "files/qt/QtPrintJob.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <stdexcept>

#include "display/qt/QPainterCanvas.h"

namespace files {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

// pdf_ stays null on this path, so OutputFile asks the printer for its output format.
QtPrintJob::QtPrintJob(QPrinter& printer) : printer_(&printer), device_(&printer) {}

QtPrintJob::QtPrintJob(const std::string& pdfPath, const PdfPage& page)
    : pdf_(std::make_unique<QPdfWriter>(Q(pdfPath))), pdfPath_(pdfPath) {
    // canvas_ is declared after pdf_, so it is destroyed first and the painter always ends before
    // the writer goes.
    device_ = pdf_.get();
    pdf_->setResolution(page.dpi);
    pdf_->setCreator(QStringLiteral("power-analyzer"));
    const QPageSize size(page.size == PdfPage::Size::Letter ? QPageSize::Letter : QPageSize::A4);
    // The reports keep their own margins inside the page.
    pdf_->setPageLayout(QPageLayout(size,
                                    page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0)));
}

QtPrintJob::~QtPrintJob() {
    // A document left unfinished by an error is dropped, not spooled.
    if (canvas_ && printer_)
        printer_->abort();
    canvas_.reset();
}

// An empty result means a real printer with no file to check.
std::string QtPrintJob::OutputFile() const {
    if (pdf_)
        return pdfPath_;
    if (printer_->outputFormat() == QPrinter::PdfFormat)
        return printer_->outputFileName().toStdString();
    return {};
}

void QtPrintJob::SetTitle(const std::string& title) {
    if (pdf_)
        pdf_->setTitle(Q(title));
    else
        printer_->setDocName(Q(title));
}

display::Canvas& QtPrintJob::BeginDoc() {
    // Qt reports a file it cannot create only by drawing nothing: try it first.
    if (const std::string file = OutputFile(); !file.empty()) {
        // Opening for writing creates or truncates the file, so a bad folder or missing permission
        // shows up before any drawing.
        QFile probe(Q(file));
        if (!probe.open(QIODevice::WriteOnly))
            throw PrintError("Cannot create \"" + file +
                             "\": " + probe.errorString().toStdString());
    }
    try {
        // A canvas constructor that fails with runtime_error is reported as a PrintError, like
        // every other failure of the job.
        canvas_ = std::make_unique<display::QPainterCanvas>(*device_);
    } catch (const std::runtime_error&) {
        throw PrintError("The printer could not start the document");
    }
    return *canvas_;
}

void QtPrintJob::NewPage() {
    if (!device_->newPage())
        throw PrintError("The printer could not start a new page");
}

void QtPrintJob::EndDoc() {
    canvas_.reset(); // ends the painter: the document is complete
    // The checks follow the canvas reset because only then is the output complete; a file still of
    // size zero counts as a failed write.
    if (printer_ && printer_->printerState() == QPrinter::Error)
        throw PrintError("The printer reported an error while printing");
    if (const std::string file = OutputFile(); !file.empty() && QFileInfo(Q(file)).size() == 0)
        throw PrintError("Cannot write \"" + file + "\"");
}

// Device pixels at the set resolution; PageGeometryFor derives the margins from these.
int QtPrintJob::PageWidth() const {
    return device_->width();
}

int QtPrintJob::PageHeight() const {
    return device_->height();
}

} // namespace files
