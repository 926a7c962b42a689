// The reports through Qt into real PDF files, read back with poppler's pdfinfo, pdftotext
// and pdffonts (skipped when they are not installed).
#include <gtest/gtest.h>

#include <QGuiApplication>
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
#include "tests/display/Measurement.h"

namespace fs = std::filesystem;

namespace {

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
        if (blank && !out.empty() && out.back() == ' ')
            continue;
        out += blank ? ' ' : c;
    }
    return out;
}

int PageCount(const fs::path& pdf) {
    const std::string info = Output("pdfinfo '" + pdf.string() + "'");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string PageText(const fs::path& pdf, int page) {
    const std::string p = std::to_string(page);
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
        if (line.find("WenQuanYi") == std::string::npos)
            continue;
        // name, type (may be two words), encoding, then emb sub uni: "yes" first.
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        embedded = embedded || (w.size() >= 6 && w[w.size() - 5] == "yes");
    }
    EXPECT_TRUE(embedded) << fonts;
}

class PdfReport : public testing::Test {
protected:
    void SetUp() override {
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
    QGuiApplication app{argc, argv};
    fs::path dir;
};

const files::ReportFooter kFooter{"变电站改造 项目", "Vexlo Lab", "", "2026-12-13"};

} // namespace

TEST_F(PdfReport, AnalysisReportHasFivePagesWithHeadsAndFooters) {
    const auto data = liveview_test::ThreePhaseMeasurement();
    const fs::path pdf = dir / "analysis.pdf";
    {
        files::PdfFileJob job(pdf.string(), files::PaperSize::A4);
        files::PrintAnalysisReport(job, *data, display::DisplayControlType{}, {}, kFooter);
    }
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
    EXPECT_NE(Output("pdfinfo '" + pdf.string() + "'").find("Power Analysis Report"),
              std::string::npos);
    ExpectEmbeddedChineseFont(pdf);
}

TEST_F(PdfReport, RecordReportOnALetterLandscapePage) {
    auto record = std::make_unique<protocol::RecordDataType>();
    record->Total_Record_quantity = 2048;
    record->Display_Number = 256;
    record->U1Gene = 0.01f;
    const fs::path pdf = dir / "record.pdf";
    {
        files::PdfFileJob job(pdf.string(), files::PaperSize::Letter);
        job.SetOrientation(canvas::Orientation::Landscape);
        EXPECT_GT(job.PageWidth(), job.PageHeight());
        files::PrintRecordReport(job, *record, display::DisplayControlType{},
                                 display::RecordWaveSwitches{}, kFooter);
    }
    ASSERT_EQ(PageCount(pdf), 1);
    const std::string text = PageText(pdf, 1);
    EXPECT_NE(text.find("Power Record Report"), std::string::npos) << text;
    EXPECT_NE(text.find("(Record) Page 1/1"), std::string::npos) << text;
    EXPECT_NE(text.find("Project Name: 变电站改造 项目"), std::string::npos) << text;
    EXPECT_NE(Output("pdfinfo '" + pdf.string() + "'").find("792 x 612 pts (letter)"),
              std::string::npos);
    ExpectEmbeddedChineseFont(pdf);
}

TEST_F(PdfReport, AFileThatCannotBeCreatedIsAnError) {
    const auto data = liveview_test::ThreePhaseMeasurement();
    files::PdfFileJob job((dir / "missing" / "r.pdf").string(), files::PaperSize::A4);
    EXPECT_THROW(files::PrintAnalysisReport(job, *data, display::DisplayControlType{}, {}, kFooter),
                 files::PrintError);
}
