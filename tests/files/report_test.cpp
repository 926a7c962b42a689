#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/ReportPrinting.h"
#include "files/Reports.h"
#include "tests/files/LoggingPrintJob.h"
#include "tests/display/Measurement.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

using canvas::DrawOp;
using files::PageGeometry;
using RecordingPrintJob = test_support::LoggingPrintJob;

namespace {

constexpr int kA4Short = 2480, kA4Long = 3508; // A4 at 300 dpi

const files::ReportFooter kFooter{"测试项目", "Vexlo Lab", "Li Wei", "2026-12-13"};

bool HasRule(const RecordingPrintJob& job, std::size_t page, const PageGeometry& g, int y) {
    for (const DrawOp* op : job.pages.at(page)->lines())
        if (op->kind == DrawOp::Kind::Line && op->points.size() == 2 &&
            op->points[0] == canvas::Point{g.L, y} && op->points[1] == canvas::Point{g.R, y})
            return true;
    return false;
}

// Where a page's head goes on an A4 page at 300 dpi (2480 x 3508 dots): the report's name
// at the top left corner of the margins (a 18th of the width, a 26th of the height); the
// caption n font heights left of the right margin, at 5% of the height between the top and
// bottom margins; the rule under them at 2.7% of that height below the top margin. The
// caption's font height is its size x 300 / 72: 33 dots at 8 points, 50 at 12.
struct HeadPlaces {
    canvas::Point title, caption14, caption16;
    int rule;
};
// Portrait: margins 137, 134, 2343, 3374; 3240 dots between top and bottom.
constexpr HeadPlaces kPortraitHead{{137, 134}, {2343 - 14 * 33, 162}, {2343 - 16 * 33, 162}, 134 + 87};
// Landscape: margins 194, 95, 3314, 2385; 2290 dots between top and bottom.
constexpr HeadPlaces kLandscapeHead{{194, 95}, {3314 - 14 * 50, 114}, {3314 - 16 * 50, 114}, 95 + 61};

// The head of page p: the report's name and the caption where `at` says, both in the
// sizes of the page's orientation and in the report's face.
void ExpectHead(const RecordingPrintJob& job, std::size_t p, const PageGeometry& g,
                const std::string& title, const std::string& caption, int ems,
                const HeadPlaces& at, int titleSize, int captionSize) {
    SCOPED_TRACE(caption);
    const DrawOp* head = job.pages.at(p)->findText(title);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->textPos(), at.title);
    EXPECT_EQ(head->font.size, titleSize);
    EXPECT_EQ(head->font.name, "Verdana");
    const DrawOp* c = job.pages.at(p)->findText(caption);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->font.size, captionSize);
    EXPECT_EQ(c->textPos(), ems == 14 ? at.caption14 : at.caption16);
    EXPECT_TRUE(HasRule(job, p, g, at.rule));
}

} // namespace

TEST(Reports, PageGeometry) {
    const PageGeometry g = files::PageGeometryFor(kA4Short, kA4Long);
    EXPECT_EQ(g.L, 137);
    EXPECT_EQ(g.T, 134);
    EXPECT_EQ(g.R, 2480 - 137);
    EXPECT_EQ(g.B, 3508 - 134);
    EXPECT_TRUE(g.Portrait);
    EXPECT_EQ(g.Y(0.5), 1754);
    EXPECT_EQ(files::PageGeometryFor(100, 50).Y(0.25), 12); // 12.5 rounds to even
    EXPECT_FALSE(files::PageGeometryFor(3508, 2480).Portrait);
}

// Five pages: their heads in the orientation's sizes, their rules, and the footer.
TEST(Reports, AnalysisReportPages) {
    const auto data = liveview_test::ThreePhaseMeasurement();
    const struct {
        canvas::Orientation orientation;
        int PW, PH, titleSize, captionSize;
        HeadPlaces head;
    } orientations[] = {{canvas::Orientation::Portrait, kA4Short, kA4Long, 16, 8, kPortraitHead},
                        {canvas::Orientation::Landscape, kA4Long, kA4Short, 12, 12, kLandscapeHead}};
    for (const auto& o : orientations) {
        SCOPED_TRACE(o.PW);
        RecordingPrintJob job(kA4Short, kA4Long);
        job.SetOrientation(o.orientation);
        files::PrintAnalysisReport(job, *data, display::DisplayControlType{}, {}, kFooter);
        EXPECT_EQ(job.Title(), "Power Analysis Report");
        EXPECT_EQ(job.events, (std::vector<std::string>{"BeginDoc", "NewPage", "NewPage", "NewPage",
                                                        "NewPage", "EndDoc"}));
        const PageGeometry g = files::PageGeometryFor(o.PW, o.PH);
        const struct {
            const char* caption;
            int ems;
            std::vector<double> rules;
            double row1, row2;
        } pages[] = {
            {"(Parameters)       Page 1/5", 14, {0.24, 0.41, 0.58, 0.75, 0.91}, 0.92, 0.932},
            {"(CH1 Harmonics)       Page 2/5", 16, {0.28, 0.50, 0.72, 0.92}, 0.93, 0.942},
            {"(CH2 Harmonics)       Page 3/5", 16, {0.28, 0.50, 0.72, 0.92}, 0.93, 0.942},
            {"(CH3 Harmonics)       Page 4/5", 16, {0.28, 0.50, 0.72, 0.92}, 0.93, 0.942},
            {"(Phase angle diagram) Page 5/5", 16, {0.30, 0.90}, 0.91, 0.922},
        };
        for (std::size_t p = 0; p < 5; ++p) {
            ExpectHead(job, p, g, "Power Analysis Report", pages[p].caption, pages[p].ems, o.head,
                       o.titleSize, o.captionSize);
            for (double f : pages[p].rules)
                EXPECT_TRUE(HasRule(job, p, g, g.Y(f))) << "page " << p + 1 << " rule " << f;
            const std::pair<std::string, canvas::Point> footer[] = {
                {"Project Name: 测试项目", {g.L, g.Y(pages[p].row1)}},
                {"Test Organization: Vexlo Lab", {o.PW / 3, g.Y(pages[p].row1)}},
                {"Operator: Li Wei", {g.L, g.Y(pages[p].row2)}},
                {"Test Date: 2026-12-13", {o.PW / 3, g.Y(pages[p].row2)}},
                {"Measuring instruments: TQX4870 PLUS", {o.PW / 3 * 2, g.Y(pages[p].row2)}},
            };
            for (const auto& [text, at] : footer) {
                const DrawOp* op = job.pages.at(p)->findText(text);
                ASSERT_NE(op, nullptr) << "page " << p + 1 << ": " << text;
                EXPECT_EQ(op->textPos(), at) << text;
                EXPECT_EQ(op->font.color, 0);
                EXPECT_FALSE(op->background.opaque) << text;
            }
        }
        // The harmonic pages draw their channel's four charts in order.
        for (std::size_t p = 1; p <= 3; ++p) {
            std::vector<std::string> selected;
            for (const DrawOp* op : job.pages.at(p)->texts())
                if (op->text.find(" Wave") != std::string::npos ||
                    op->text.find(" Report") != std::string::npos)
                    if (op->background.opaque &&
                        op->background.color == 0) // the inverted, selected box
                        selected.push_back(op->text);
            ASSERT_EQ(selected.size(), 4u) << "page " << p + 1;
        }
    }
}

// Copies the program draws itself (a PDF file): whole documents one after another when
// collated, each page repeated otherwise; every copy of a page the same as the first.
TEST(Reports, CopiesRepeatTheDocumentOrEachPage) {
    const auto data = liveview_test::ThreePhaseMeasurement();
    // What a page shows: its texts with their sizes, and how many operations drew it.
    const auto look = [](const canvas::RecordingCanvas& page) {
        std::vector<std::string> out;
        for (const DrawOp* op : page.texts())
            out.push_back(op->text + "@" + std::to_string(op->font.size));
        out.push_back(std::to_string(page.ops().size()) + " ops");
        return out;
    };
    RecordingPrintJob single(kA4Short, kA4Long);
    files::PrintAnalysisReport(single, *data, display::DisplayControlType{}, {}, kFooter);
    ASSERT_EQ(single.pages.size(), 5u);

    for (const bool collate : {true, false}) {
        SCOPED_TRACE(collate);
        RecordingPrintJob job(kA4Short, kA4Long);
        job.copies = 2;
        job.collate = collate;
        files::PrintAnalysisReport(job, *data, display::DisplayControlType{}, {}, kFooter);
        ASSERT_EQ(job.pages.size(), 10u);
        EXPECT_EQ(job.events.front(), "BeginDoc");
        EXPECT_EQ(job.events.back(), "EndDoc");
        EXPECT_EQ(job.events.size(), 11u); // BeginDoc, nine NewPage, EndDoc
        for (std::size_t p = 0; p < 10; ++p) {
            const std::size_t original = collate ? p % 5 : p / 2;
            EXPECT_EQ(look(*job.pages[p]), look(*single.pages[original])) << "page " << p + 1;
        }
    }
}

TEST(Reports, EmptyFooterFieldsPrintTheBareLabels) {
    const auto data = liveview_test::ThreePhaseMeasurement();
    RecordingPrintJob job(kA4Short, kA4Long);
    files::PrintAnalysisReport(job, *data, display::DisplayControlType{}, {},
                               files::ReportFooter{});
    for (std::size_t p = 0; p < 5; ++p)
        for (const char* label :
             {"Project Name: ", "Test Organization: ", "Operator: ", "Test Date: "})
            EXPECT_NE(job.pages.at(p)->findText(label), nullptr) << "page " << p + 1 << ": " << label;
}

// The record report: one page, the traces switched on in the record view, over the
// window and zoom shown on screen.
TEST(Reports, RecordReportPrintsTheShownTracesAtTheScreensZoom) {
    auto record = std::make_unique<protocol::RecordDataType>();
    record->Total_Record_quantity = 4096;
    record->Sampling_Rate = 1.0f / 1600;
    record->U1Gene = record->I1Gene = record->U2Gene = record->I2Gene = record->U3Gene =
        record->I3Gene = 0.01f;
    std::int16_t* signals[] = {record->U1_Sampling, record->I1_Sampling, record->U2_Sampling,
                               record->I2_Sampling, record->U3_Sampling, record->I3_Sampling};
    for (auto* s : signals)
        for (int k = 0; k < 4096; ++k)
            s[k] = static_cast<std::int16_t>(1000 * std::sin(k * 0.2));
    record->Point_Start = 1000;
    record->Display_Number = 128;

    display::DisplayControlType dc;
    dc.PenWidth = 2;
    display::RecordWaveSwitches switches;
    switches.Record_WAVE_U2_Index = switches.Record_WAVE_I1_Index = switches.Record_WAVE_I3_Index =
        0;
    switches.Record_WAVE_ALL_Index = 0;

    RecordingPrintJob job(kA4Short, kA4Long);
    job.SetOrientation(canvas::Orientation::Landscape);
    files::PrintRecordReport(job, *record, dc, switches, files::ReportFooter{});
    EXPECT_EQ(job.Title(), "Power Record Report");
    EXPECT_EQ(job.events, (std::vector<std::string>{"BeginDoc", "EndDoc"}));
    const PageGeometry g = files::PageGeometryFor(kA4Long, kA4Short);
    ExpectHead(job, 0, g, "Power Record Report", "(Record)       Page 1/1", 14, kLandscapeHead, 12,
               12);
    EXPECT_TRUE(HasRule(job, 0, g, g.Y(0.91)));
    EXPECT_NE(job.pages.at(0)->findText("Project Name: "), nullptr);

    const struct {
        canvas::Color color;
        bool shown;
    } traces[] = {{dc.CH1_VoltageColor, true}, {dc.CH2_VoltageColor, false},
                  {dc.CH3_VoltageColor, true}, {dc.CH1_CurrentColor, false},
                  {dc.CH2_CurrentColor, true}, {dc.CH3_CurrentColor, false}};
    for (const auto& t : traces) {
        int segments = 0;
        for (const DrawOp* op : job.pages.at(0)->lines(t.color))
            if (op->pen.width == 2 && op->points[0].X >= g.L && op->points[1].X <= g.R)
                ++segments;
        // A shown trace joins the 128 samples of the window: 127 segments.
        EXPECT_EQ(segments, t.shown ? 127 : 0) << std::hex << t.color;
    }
    EXPECT_EQ(+record->Point_Start, 1000u);
    EXPECT_EQ(+record->Display_Number, 128);
}

namespace {

// The print buttons with a scripted printer dialog, a logging job and the link's timers.
struct PrintingFixture {
    toolkit::VirtualEventLoop loop;
    toolkit::Timer connection{loop, 5000, true};
    toolkit::Timer supervisor{loop, 100, true};
    std::uint8_t CommPortType = 1;
    std::unique_ptr<protocol::SamplingDataType> data = liveview_test::ThreePhaseMeasurement();
    std::unique_ptr<protocol::RecordDataType> record = std::make_unique<protocol::RecordDataType>();
    display::DisplayControlType dc;
    protocol::Instrument_SetDataType settings{};
    display::RecordWaveSwitches switches;
    toolkit::ScriptedDialogs dialogs;
    std::vector<std::string> sent; // requests and print events in order
    bool failAtBegin = false;
    std::vector<std::string> titles; // of the jobs asked for
    files::TReports reports{*data,
                            *record,
                            dc,
                            settings,
                            switches,
                            dialogs,
                            {connection, &supervisor, CommPortType,
                             [this] { sent.push_back("release"); },
                             [this] { sent.push_back("keep-alive"); }}};

    PrintingFixture() {
        reports.MakePrintJob = [this](const std::string& title) {
            titles.push_back(title);
            auto job = std::make_unique<RecordingPrintJob>(kA4Short, kA4Long);
            job->failBegin = failAtBegin; // the printer or file cannot be opened
            job->OnEvent = [this](const std::string& e) {
                if (e == "NewPage")
                    return;
                sent.push_back(
                    e + (connection.enabled() || supervisor.enabled() ? " (timers on)" : ""));
            };
            return std::unique_ptr<canvas::PrintJob>(std::move(job));
        };
    }
};

} // namespace

TEST(ReportPrinting, UsbLinkIsHeldOffAroundPrinting) {
    const struct {
        std::uint8_t port;
        bool supervising;
        bool failAtBegin;
        std::vector<std::string> sent;
    } cases[] = {
        {1, true, false, {"release", "BeginDoc", "EndDoc", "keep-alive"}},
        {1, false, false, {"release", "BeginDoc", "EndDoc", "keep-alive"}},
        {1,
         true,
         true,
         {"release", "BeginDoc", "keep-alive"}}, // a failed print restores the link too
        // Not the instrument's USB port: nothing is sent and the timers keep running.
        {0, true, false, {"BeginDoc (timers on)", "EndDoc (timers on)"}},
        {2, false, false, {"BeginDoc (timers on)", "EndDoc (timers on)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.port) << c.supervising << c.failAtBegin);
        for (int button : {20, 17}) {
            PrintingFixture f;
            f.CommPortType = c.port;
            f.supervisor.setEnabled(c.supervising);
            f.failAtBegin = c.failAtBegin;
            f.dialogs.printerAnswers = {true};
            if (c.failAtBegin) {
                EXPECT_THROW(button == 20 ? f.reports.sSpeedButton20Click()
                                          : f.reports.sSpeedButton17Click(),
                             files::PrintError);
            } else {
                button == 20 ? f.reports.sSpeedButton20Click() : f.reports.sSpeedButton17Click();
            }
            EXPECT_EQ(f.sent, c.sent);
            EXPECT_EQ(f.titles, std::vector<std::string>{button == 20 ? "Power Analysis Report"
                                                                      : "Power Record Report"});
            EXPECT_TRUE(f.connection.enabled());
            EXPECT_EQ(f.supervisor.enabled(), c.supervising);
        }
    }
}

TEST(ReportPrinting, CancelledPrinterSetupPrintsNothing) {
    PrintingFixture f;
    f.supervisor.setEnabled(true);
    f.reports.sSpeedButton20Click();
    f.reports.sSpeedButton17Click();
    EXPECT_TRUE(f.sent.empty());
    EXPECT_TRUE(f.titles.empty());
    EXPECT_TRUE(f.connection.enabled());
    EXPECT_TRUE(f.supervisor.enabled());
}
