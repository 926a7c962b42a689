// The reports through Qt into real PDF files, read back with poppler's pdfinfo, pdftotext
// and pdffonts (skipped when they are not installed).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "files/Reports.h"
#include "files/qt/PdfFileJob.h"
#include "files/qt/PrinterJob.h"
#include "tests/display/Measurement.h"

namespace fs = std::filesystem;

namespace {

// Runs a shell command and returns everything it printed on standard output, read in 4096-byte
// chunks until fread returns 0. A pipe that cannot be opened gives an empty string.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

// True only when all three poppler tools are found, and their paths are discarded.
bool HavePoppler() {
    return std::system(
               "command -v pdftotext >/dev/null 2>&1 && command -v pdfinfo >/dev/null 2>&1 && "
               "command -v pdffonts >/dev/null 2>&1") == 0;
}

// Runs of blanks as one space: pdftotext lays out the gaps of a line its own way.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t';
        // Only spaces and tabs merge, and line breaks stay: "a \t b\n" becomes "a b\n".
        if (blank && !out.empty() && out.back() == ' ')
            continue;
        out += blank ? ' ' : c;
    }
    return out;
}

// pdfinfo's "Page size:" line of page `page`, e.g. "792 x 612 pts (letter)".
std::string PageSize(const fs::path& pdf, int page) {
    const std::string p = std::to_string(page);
    // -f and -l limit pdfinfo to this one page, so it prints a size line for that page. The path
    // is single-quoted for names with spaces.
    const std::string info = Output("pdfinfo -f " + p + " -l " + p + " '" + pdf.string() + "'");
    // pdfinfo right-aligns the page number in five columns, so page 1 gives "Page    1 size:" with
    // four spaces.
    const std::string label = "Page" + std::string(5 - p.size(), ' ') + p + " size:";
    auto at = info.find(label);
    if (at == std::string::npos)
        return {};
    // Skips the padding after the label, and the next line returns the rest of that output line.
    at = info.find_first_not_of(' ', at + label.size());
    return info.substr(at, info.find('\n', at) - at);
}

int PageCount(const fs::path& pdf) {
    const std::string info = Output("pdfinfo '" + pdf.string() + "'");
    const auto at = info.find("Pages:");
    // Parses the number after "Pages:", and gives -1 when the line is absent, as when pdfinfo
    // could not read the file.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string PageText(const fs::path& pdf, int page) {
    const std::string p = std::to_string(page);
    // -layout keeps each printed line on one text line, and "-" sends the text to standard output.
    return Squeezed(Output("pdftotext -layout -f " + p + " -l " + p + " '" + pdf.string() + "' -"));
}

// Text extraction reads the characters back even where the font drew an empty box for
// want of a glyph: the Chinese texts must also come with a font that has them, WenQuanYi
// Micro Hei (installed by scripts/install-deps.sh), embedded in the file.
void ExpectEmbeddedChineseFont(const fs::path& pdf) {
    const std::string fonts = Output("pdffonts '" + pdf.string() + "'");
    std::istringstream lines(fonts);
    bool embedded = false;
    for (std::string line; std::getline(lines, line);) {
        // Only the lines of the expected Chinese font are examined.
        if (line.find("WenQuanYi") == std::string::npos)
            continue;
        // name, type (may be two words), encoding, then emb sub uni: "yes" first.
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        // The last five words are the emb, sub and uni columns and the two-word object ID, so the
        // fifth word from the end is emb. Six words ensure that a name comes before them.
        embedded = embedded || (w.size() >= 6 && w[w.size() - 5] == "yes");
    }
    EXPECT_TRUE(embedded) << fonts;
}

class PdfReport : public testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body and leaves dir empty, which TearDown checks
        // before removing anything.
        if (!HavePoppler())
            GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
        std::string templ = (fs::temp_directory_path() / "pdf-XXXXXX").string();
        dir = ::mkdtemp(templ.data());
    }
    void TearDown() override {
        if (!dir.empty())
            fs::remove_all(dir);
    }

    int argc = 1;
    char name[16] = "pdf_report_test";
    char* argv[1] = {name};
    // QGuiApplication keeps references to argc and argv, so both are members declared before app
    // and outlive it. name is a writable array because argv must be char*.
    QGuiApplication app{argc, argv};
    fs::path dir;
};

// In the order the pages print them: project, organization, an empty operator and the test date.
// The Chinese project name makes the embedded-font check meaningful.
const files::ReportFooter kFooter{"变电站改造 项目", "Vexlo Lab", "", "2026-12-13"};

} // namespace

TEST_F(PdfReport, AnalysisReportHasFivePagesWithHeadsAndFooters) {
    const auto data = liveview_test::ThreePhaseMeasurement();
    const fs::path pdf = dir / "analysis.pdf";
    {
        // The job lives only in this block, so it is gone and the PDF is finished before pdfinfo
        // reads it.
        files::PdfFileJob job(pdf.string(), files::PaperSize::A4);
        files::PrintAnalysisReport(job, *data, display::DisplayControlType{}, {}, kFooter);
    }
    // ASSERT stops here on a wrong count, since the per-page reads below would look at missing
    // pages.
    ASSERT_EQ(PageCount(pdf), 5);
    const char* captions[] = {"(Parameters) Page 1/5", "(CH1 Harmonics) Page 2/5",
                              "(CH2 Harmonics) Page 3/5", "(CH3 Harmonics) Page 4/5",
                              "(Phase angle diagram) Page 5/5"};
    for (int p = 1; p <= 5; ++p) {
        SCOPED_TRACE(p);
        const std::string text = PageText(pdf, p);
        for (const std::string& expected :
             {std::string("Power Analysis Report"), std::string(captions[p - 1]),
              std::string("Project Name: 变电站改造 项目"),
              std::string("Test Organization: Vexlo Lab"), std::string("Operator: "),
              std::string("Test Date: 2026-12-13"),
              std::string("Measuring instruments: TQX4870 PLUS")})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    // The title must also appear in pdfinfo's document information, not only on the pages.
    EXPECT_NE(Output("pdfinfo '" + pdf.string() + "'").find("Power Analysis Report"),
              std::string::npos);
    ExpectEmbeddedChineseFont(pdf);
}

TEST_F(PdfReport, RecordReportOnALetterLandscapePage) {
    auto record = std::make_unique<protocol::RecordDataType>();
    // Gives the record report a recording to draw: 2048 points with 256 shown, and U1Gene set.
    record->Total_Record_quantity = 2048;
    record->Display_Number = 256;
    record->U1Gene = 0.01f;
    const fs::path pdf = dir / "record.pdf";
    {
        files::PdfFileJob job(pdf.string(), files::PaperSize::Letter);
        job.SetOrientation(canvas::Orientation::Landscape);
        // Landscape must swap the page's width and height before any drawing.
        EXPECT_GT(job.PageWidth(), job.PageHeight());
        files::PrintRecordReport(job, *record, display::DisplayControlType{},
                                 display::RecordWaveSwitches{}, kFooter);
    }
    ASSERT_EQ(PageCount(pdf), 1);
    const std::string text = PageText(pdf, 1);
    EXPECT_NE(text.find("Power Record Report"), std::string::npos) << text;
    EXPECT_NE(text.find("(Record) Page 1/1"), std::string::npos) << text;
    EXPECT_NE(text.find("Project Name: 变电站改造 项目"), std::string::npos) << text;
    // Letter landscape is 792 by 612 points, i.e. 11 by 8.5 inches at 72 points per inch.
    EXPECT_NE(Output("pdfinfo '" + pdf.string() + "'").find("792 x 612 pts (letter)"),
              std::string::npos);
    ExpectEmbeddedChineseFont(pdf);
}

TEST_F(PdfReport, AFileThatCannotBeCreatedIsAnError) {
    const auto data = liveview_test::ThreePhaseMeasurement();
    // The job's constructor is outside EXPECT_THROW, so it must not fail, and the missing folder
    // shows as PrintError only while drawing.
    files::PdfFileJob job((dir / "missing" / "r.pdf").string(), files::PaperSize::A4);
    EXPECT_THROW(files::PrintAnalysisReport(job, *data, display::DisplayControlType{}, {}, kFooter),
                 files::PrintError);
}

// The print buttons' job on the printer as the printer set-up dialog leaves it.
class PrinterReport : public PdfReport {
protected:
    void SetUp() override {
        PdfReport::SetUp();
        // The base may have skipped the test, and then there is nothing to set up.
        if (IsSkipped())
            return;
        record->Total_Record_quantity = 2048;
        record->Display_Number = 256;
        record->U1Gene = 0.01f;
    }
    // Prints the record report on `printer` as the Record page's print button does.
    void PrintRecord(QPrinter& printer, const fs::path& fallbackFolder) {
        // The job is destroyed when this function returns, before callers inspect the output
        // files.
        const auto job = files::PrinterJob(printer, files::kRecordReportTitle, fallbackFolder.string());
        files::PrintRecordReport(*job, *record, display::DisplayControlType{},
                                 display::RecordWaveSwitches{}, kFooter);
    }
    std::unique_ptr<protocol::RecordDataType> record = std::make_unique<protocol::RecordDataType>();
};

TEST_F(PrinterReport, PrintToFileKeepsTheChosenFilePaperOrientationAndCopies) {
    // "Print to File (PDF)" with a file, Letter, landscape and two copies, collated or not.
    for (const bool collate : {true, false}) {
        SCOPED_TRACE(collate);
        const fs::path chosen = dir / (collate ? "chosen collated.pdf" : "chosen.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(chosen.string()));
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setCopyCount(2);
        // Two copies of a one-page report must give a two-page PDF, whether or not the copies are
        // collated.
        printer.setCollateCopies(collate);
        // The fallback's folder does not exist: it must not be needed.
        PrintRecord(printer, dir / "no such folder");

        ASSERT_TRUE(fs::exists(chosen));
        // The fallback folder was not even created.
        EXPECT_FALSE(fs::exists(dir / "no such folder"));
        ASSERT_EQ(PageCount(chosen), 2);
        for (int p = 1; p <= 2; ++p) {
            EXPECT_EQ(PageSize(chosen, p), "792 x 612 pts (letter)") << "page " << p;
            // Each copy is the whole one-page report.
            EXPECT_NE(PageText(chosen, p).find("(Record) Page 1/1"), std::string::npos) << "page " << p;
        }
    }
}

TEST_F(PrinterReport, WithNoPrinterAtAllTheReportGoesToTheFallbackFolderItMakes) {
    // Without this guard the job would go to a real printer.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has a printer: the test would print on it";
    QPrinter printer(QPrinter::HighResolution);
    // NativeFormat with no file name, so with no printer installed the report must go to a PDF in
    // the fallback folder.
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPageOrientation(QPageLayout::Landscape);
    const fs::path folder = dir / "Documents" / "Reports";
    // The folder is two levels deep and does not exist yet, so the job must create both levels.
    PrintRecord(printer, folder);
    // The file is named after the report title.
    const fs::path pdf = folder / "Power Record Report.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    ASSERT_EQ(PageCount(pdf), 1);
    const std::string size = PageSize(pdf, 1);
    const auto x = size.find(" x ");
    ASSERT_NE(x, std::string::npos) << size;
    // atof reads the width from the start of "W x H pts" and the height after " x ", e.g. "792 x
    // 612 pts" gives 792 > 612.
    EXPECT_GT(std::atof(size.c_str()), std::atof(size.c_str() + x + 3)) << "landscape: " << size;

    // A folder that cannot be made is named in the message.
    std::FILE* blocker = std::fopen((dir / "plain file").c_str(), "w");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
    QPrinter second(QPrinter::HighResolution);
    second.setOutputFormat(QPrinter::NativeFormat);
    try {
        PrintRecord(second, dir / "plain file" / "Documents");
        ADD_FAILURE() << "printed into a folder that cannot exist";
    } catch (const files::PrintError& e) {
        // The message must name the folder that could not be made.
        EXPECT_NE(std::string(e.what()).find((dir / "plain file" / "Documents").string()), std::string::npos)
            << e.what();
    }
}

TEST_F(PrinterReport, AChosenFileThatCannotBeWrittenIsNamedInTheMessage) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const fs::path chosen = dir / "missing" / "r.pdf";
    printer.setOutputFileName(QString::fromStdString(chosen.string()));
    try {
        PrintRecord(printer, dir);
        ADD_FAILURE() << "printed into a folder that does not exist";
    } catch (const files::PrintError& e) {
        // The whole message is fixed: it holds the report title and the path of the chosen file.
        EXPECT_EQ(std::string(e.what()), "The printer could not start the document \"Power Record Report\": the file " +
                                             chosen.string() + " could not be written");
    }
    // Nothing went to the fallback either.
    EXPECT_FALSE(fs::exists(dir / "Power Record Report.pdf"));
}
