// The print job seam: the recording back end for the logic's tests, and the Qt back end
// printing to a PDF file where the machine has no printer.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <stdexcept>

#include "canvas/RecordingPrintJob.h"
#include "canvas/qt/QtPrintJob.h"

using namespace canvas;

namespace {

// Printers and fonts need a GUI application; one lives for the whole test run.
void EnsureApplication()
{
    // Only one QGuiApplication may exist; the first test that needs it creates it, and it is never
    // deleted.
    if (!QGuiApplication::instance()) {
        // argc and argv are static because the application keeps referring to them after its
        // constructor returns.
        static int argc = 1;
        static char name[] = "print_job_test";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
}

} // namespace

TEST(RecordingPrintJob, PagesTitleAndOrientation)
{
    // A portrait page 4960 wide and 7016 high at 600 dpi.
    RecordingPrintJob job(4960, 7016, 600);
    EXPECT_FALSE(job.Printing());
    // Before BeginDoc there is no page to draw on, so PageCanvas throws.
    EXPECT_THROW(job.PageCanvas(), std::logic_error);
    job.SetTitle("Power Analysis Report");
    job.SetOrientation(Orientation::Landscape);
    // Landscape swaps the two sides, giving 7016 wide and 4960 high.
    EXPECT_EQ(job.PageWidth(), 7016);
    EXPECT_EQ(job.PageHeight(), 4960);
    ASSERT_TRUE(job.BeginDoc());
    EXPECT_EQ(job.PageNumber(), 1);
    job.PageCanvas().TextOut(10, 10, "page one");
    job.NewPage();
    job.PageCanvas().TextOut(10, 10, "page two");
    EXPECT_EQ(job.PageNumber(), 2);
    EXPECT_EQ(job.PageCanvas().width(), 7016);
    // The page canvas starts at 8 points: 8 x 600 / 72 = 66.67, which rounds to 67.
    EXPECT_EQ(job.PageCanvas().fontHeight(), -67); // 8 points at 600 dpi
    job.EndDoc();
    EXPECT_FALSE(job.Printing());
    // finishedTitle and pages keep what EndDoc finished, one recorded canvas for each page.
    EXPECT_EQ(job.finishedTitle, "Power Analysis Report");
    ASSERT_EQ(job.pages.size(), 2u);
    EXPECT_EQ(job.pages[1]->ops().back().text, "page two");

    RecordingPrintJob failing(100, 200, 96);
    // failBegin makes BeginDoc report failure, and Printing then stays false.
    failing.failBegin = true;
    EXPECT_FALSE(failing.BeginDoc());
    EXPECT_FALSE(failing.Printing());
}

TEST(QtPrintJob, WithoutAPrinterTheDocumentBecomesAPdfFile)
{
    EnsureApplication();
    // Skipping keeps the job from going to a real printer.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has a printer: the test would print on it";
    QTemporaryDir dir;
    const std::string path = dir.filePath("report.pdf").toStdString();
    QPrinter printer(QPrinter::HighResolution);
    // Given a file path and no printer, the job writes a PDF to that path, as ToPdf confirms after
    // BeginDoc.
    QtPrintJob job(printer, path);
    job.SetTitle("Power Record Report");
    job.SetOrientation(Orientation::Portrait);
    const int portraitWidth = job.PageWidth(), portraitHeight = job.PageHeight();
    EXPECT_GT(portraitHeight, portraitWidth);
    job.SetOrientation(Orientation::Landscape);
    EXPECT_GT(job.PageWidth(), job.PageHeight());
    EXPECT_EQ(job.GetOrientation(), Orientation::Landscape);

    ASSERT_TRUE(job.BeginDoc());
    EXPECT_TRUE(job.Printing());
    EXPECT_TRUE(job.ToPdf());
    EXPECT_EQ(job.PageNumber(), 1);
    // Landscape applies to the page canvas too, so it is wider than it is high.
    EXPECT_GT(job.PageCanvas().width(), job.PageCanvas().height());
    // Fonts follow the printer's resolution, not the screen's.
    EXPECT_LT(job.PageCanvas().fontHeight(), -20);
    job.PageCanvas().Rectangle(100, 100, 1000, 600);
    job.PageCanvas().TextOut(120, 120, "Power Record Report");
    job.NewPage();
    EXPECT_EQ(job.PageNumber(), 2);
    job.PageCanvas().MoveTo(0, 0);
    job.PageCanvas().LineTo(500, 500);
    job.EndDoc();
    EXPECT_FALSE(job.Printing());
    // After EndDoc, NewPage throws just as PageCanvas does before BeginDoc.
    EXPECT_THROW(job.NewPage(), std::logic_error);

    QFile pdf(QString::fromStdString(path));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The PDF page tree's /Count entry holds the number of pages.
    EXPECT_TRUE(bytes.contains("/Count 2")) << "two pages";
}

TEST(QtPrintJob, WithoutAPrinterOrAFileNothingIsPrinted)
{
    EnsureApplication();
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has a printer: the test would print on it";
    QPrinter printer(QPrinter::HighResolution);
    QtPrintJob job(printer);
    // With neither a printer nor a file path, BeginDoc fails and nothing is printed.
    EXPECT_FALSE(job.BeginDoc());
    EXPECT_FALSE(job.Printing());
}
