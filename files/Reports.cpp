#include "files/Reports.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "display/HarmonicView.h"
#include "display/ParameterView.h"
#include "display/PhaseDiagram.h"
#include "display/WaveformView.h"

namespace files {

namespace {

using canvas::Canvas;
using canvas::PrintJob;
using canvas::Rect;

constexpr canvas::Color kBlack = 0x000000;
constexpr canvas::Color kWhite = 0xFFFFFF;
constexpr canvas::Color kHeadRuleGrey = 0x808080;
constexpr const char* kInstrumentText = "Measuring instruments: TQX4870 PLUS";

// Font1 to Font6 before a drawing.
struct FontSet {
    int sizes[6];
};
constexpr FontSet kSetA{{6, 7, 8, 9, 10, 8}};
constexpr FontSet kSetB{{6, 6, 7, 9, 10, 8}};

// The frame every page shares, on the canvas of the job's current page.
class ReportPage {
public:
    ReportPage(PrintJob& job, const PageGeometry& g, display::DisplayControlType& PrintControl)
        : job_(job), g_(g), pc_(PrintControl) {}

    Canvas& c() const { return job_.PageCanvas(); }

    // The report's name top left, the page caption right, a grey rule below them.
    // captionEms: how many font heights the caption starts left of the right edge.
    void Head(const std::string& title, const std::string& caption, int captionEms) {
        c().setFontName(kReportFontName);
        c().setPenWidth(1);
        c().setFontColor(kBlack);
        c().setFontStyle(canvas::FontStyle::Plain);
        c().setFontSize(g_.Portrait ? 16 : 12);
        c().TextOut(g_.L, g_.T, title);
        c().setFontSize(g_.Portrait ? 8 : 12);
        const int h = std::abs(c().fontHeight());
        const int height = g_.B - g_.T;
        c().TextOut(g_.R - captionEms * h, static_cast<int>(height * 0.05), caption);
        c().setPenWidth(static_cast<int>(height * 0.001));
        c().setPenColor(kHeadRuleGrey);
        c().setPenStyle(canvas::PenStyle::Solid);
        const int y = g_.T + static_cast<int>(height * 0.027);
        c().MoveTo(g_.L, y);
        c().LineTo(g_.R, y);
    }

    // A separator across the page, solid, in the scale colour unless the colour that
    // the preceding drawing left is kept. The pen width is what that drawing left.
    void Rule(double fraction, bool keepColor = false) {
        if (!keepColor)
            c().setPenColor(pc_.ScaleColor);
        c().setPenStyle(canvas::PenStyle::Solid);
        const int y = g_.Y(fraction);
        c().MoveTo(g_.L, y);
        c().LineTo(g_.R, y);
    }

    // Fonts and background of the print settings before a drawing.
    void Prepare(const FontSet& set) {
        pc_.Font1 = set.sizes[0];
        pc_.Font2 = set.sizes[1];
        pc_.Font3 = set.sizes[2];
        pc_.Font4 = set.sizes[3];
        pc_.Font5 = set.sizes[4];
        pc_.Font6 = set.sizes[5];
        pc_.BackgroundColor = kWhite;
    }

    // Drawings span the page between the margins, top and bottom as page fractions.
    Rect Band(double top, double bottom) const { return {g_.L, g_.Y(top), g_.R, g_.Y(bottom)}; }

    // Project data in two rows, in the font size and style the page left.
    void Footer(double row1, double row2, const ReportFooter& f) {
        c().setFontColor(kBlack);
        // Without a background box: in landscape the rows stand closer than a line of
        // the head's 12-point font, and a box would cut off the row above.
        c().SetTransparentText();
        const int third = g_.PW / 3;
        c().TextOut(g_.L, g_.Y(row1), "Project Name: " + f.Project);
        c().TextOut(third, g_.Y(row1), "Test Organization: " + f.Organization);
        c().TextOut(g_.L, g_.Y(row2), "Operator: " + f.Operator);
        c().TextOut(third, g_.Y(row2), "Test Date: " + f.Date);
        c().TextOut(third * 2, g_.Y(row2), kInstrumentText);
    }

private:
    PrintJob& job_;
    const PageGeometry& g_;
    display::DisplayControlType& pc_;
};

void SelectWaves(display::DisplayControlType& pc, int u1, int i1, int u2, int i2, int u3, int i3) {
    pc.Display_WAVE_U1_Index = u1;
    pc.Display_WAVE_I1_Index = i1;
    pc.Display_WAVE_U2_Index = u2;
    pc.Display_WAVE_I2_Index = i2;
    pc.Display_WAVE_U3_Index = u3;
    pc.Display_WAVE_I3_Index = i3;
}

// Page 1: the parameter table and four waveform drawings.
void ParametersPage(ReportPage& page, Canvas& c, const PageGeometry& g,
                    display::DisplayControlType& pc, const protocol::SamplingDataType& data,
                    const protocol::Instrument_SetDataType& Instrument_SetData) {
    page.Head(kAnalysisReportTitle, "(Parameters)       Page 1/5", 14);
    page.Prepare(kSetA);
    display::DisplayParameters(c, {g.L, g.Y(0.05) + g.T, g.R, g.Y(0.22)}, pc, data,
                               Instrument_SetData);
    page.Rule(0.24, /*keepColor=*/true);

    struct Wave {
        double top, bottom;
        int u1, i1, u2, i2, u3, i3;
        const FontSet& fonts;
        double ruleBelow;
    };
    const Wave waves[] = {
        {0.26, 0.38, 1, 1, 0, 0, 0, 0, kSetA, 0.41},
        {0.43, 0.55, 0, 0, 1, 1, 0, 0, kSetB, 0.58},
        {0.60, 0.72, 0, 0, 0, 0, 1, 1, kSetA, 0.75},
        {0.77, 0.89, 1, 1, 1, 1, 1, 1, kSetB, 0.91},
    };
    for (const Wave& w : waves) {
        SelectWaves(pc, w.u1, w.i1, w.u2, w.i2, w.u3, w.i3);
        page.Prepare(w.fonts);
        display::DisplaySamplingWave(c, page.Band(w.top, w.bottom), pc, data);
        page.Rule(w.ruleBelow);
    }
}

// Pages 2 to 4: a channel's voltage bar chart and table, current bar chart and table.
void HarmonicsPage(ReportPage& page, Canvas& c, display::DisplayControlType& pc,
                   const protocol::SamplingDataType& data, int channel) {
    static const char* const kCaptions[] = {"(CH1 Harmonics)       Page 2/5",
                                            "(CH2 Harmonics)       Page 3/5",
                                            "(CH3 Harmonics)       Page 4/5"};
    page.Head(kAnalysisReportTitle, kCaptions[channel], 16);
    struct Chart {
        double top, bottom, ruleBelow;
        const FontSet& fonts;
    };
    const Chart charts[] = {{0.08, 0.26, 0.28, kSetA},
                            {0.30, 0.48, 0.50, kSetB},
                            {0.52, 0.70, 0.72, kSetA},
                            {0.74, 0.92, 0.92, kSetB}};
    for (int k = 0; k < 4; ++k) {
        pc.Display_THD_Index = channel * 4 + k;
        page.Prepare(charts[k].fonts);
        display::DisplayHarmonicWave(c, page.Band(charts[k].top, charts[k].bottom), pc, 0, data);
        page.Rule(charts[k].ruleBelow);
    }
}

void Begin(PrintJob& job, const std::string& title)
{
    job.SetTitle(title);
    if (!job.BeginDoc()) {
        const std::string why = job.BeginDocFailure();
        throw PrintError("The printer could not start the document \"" + title + "\"" +
                         (why.empty() ? "" : ": " + why));
    }
}

// Draws the pages on the begun document as many times as the job asks: whole documents
// one after another when collated, else each page repeated. Every repeat of a page starts
// from the print settings its first drawing started from, so each copy is the same.
void PrintPages(PrintJob& job, display::DisplayControlType& pc,
                const std::vector<std::function<void()>>& pages)
{
    const int copies = std::max(1, job.Copies());
    bool first = true;
    const auto draw = [&](const std::function<void()>& page) {
        if (!first)
            job.NewPage();
        first = false;
        page();
    };
    if (job.Collate()) {
        const display::DisplayControlType start = pc;
        for (int copy = 0; copy < copies; ++copy) {
            pc = start;
            for (const auto& page : pages)
                draw(page);
        }
        return;
    }
    for (const auto& page : pages) {
        const display::DisplayControlType start = pc;
        for (int copy = 0; copy < copies; ++copy) {
            pc = start;
            draw(page);
        }
    }
}

} // namespace

int PageGeometry::Y(double fraction) const {
    return static_cast<int>(std::nearbyint(PH * fraction));
}

PageGeometry PageGeometryFor(int PW, int PH) {
    PageGeometry g;
    g.PW = PW;
    g.PH = PH;
    g.L = PW / 18;
    g.T = PH / 26;
    g.R = PW - PW / 18;
    g.B = PH - PH / 26;
    g.Portrait = PW < PH;
    return g;
}

display::DisplayControlType PrintControlFrom(const display::DisplayControlType& DisplayControl) {
    display::DisplayControlType pc = DisplayControl;
    pc.BackgroundColor = kWhite;
    pc.ScaleColor = kBlack;
    pc.Font1 = kSetA.sizes[0];
    pc.Font2 = kSetA.sizes[1];
    pc.Font3 = kSetA.sizes[2];
    pc.Font4 = kSetA.sizes[3];
    pc.Font5 = kSetA.sizes[4];
    pc.Font6 = kSetA.sizes[5];
    return pc;
}

void PrintAnalysisReport(PrintJob& job, const protocol::SamplingDataType& data,
                         const display::DisplayControlType& DisplayControl,
                         const protocol::Instrument_SetDataType& Instrument_SetData,
                         const ReportFooter& footer) {
    Begin(job, kAnalysisReportTitle);
    const PageGeometry g = PageGeometryFor(job.PageWidth(), job.PageHeight());
    display::DisplayControlType pc = PrintControlFrom(DisplayControl);
    ReportPage page(job, g, pc);

    std::vector<std::function<void()>> pages;
    pages.push_back([&] {
        ParametersPage(page, page.c(), g, pc, data, Instrument_SetData);
        page.Footer(0.92, 0.932, footer);
    });
    for (int channel = 0; channel < 3; ++channel)
        pages.push_back([&, channel] {
            HarmonicsPage(page, page.c(), pc, data, channel);
            page.Footer(0.93, 0.942, footer);
        });
    pages.push_back([&] {
        page.Head(kAnalysisReportTitle, "(Phase angle diagram) Page 5/5", 16);
        pc.Display_THD_Index = 8;
        page.Prepare(kSetA);
        display::PrintDeg(page.c(), page.Band(0.10, 0.28), pc, data);
        page.Rule(0.30);
        page.Rule(0.90);
        page.Footer(0.91, 0.922, footer);
    });
    PrintPages(job, pc, pages);
    job.EndDoc();
}

void PrintRecordReport(PrintJob& job, protocol::RecordDataType& RecordData,
                       const display::DisplayControlType& DisplayControl,
                       const display::RecordWaveSwitches& switches, const ReportFooter& footer) {
    Begin(job, kRecordReportTitle);
    const PageGeometry g = PageGeometryFor(job.PageWidth(), job.PageHeight());
    display::DisplayControlType pc = PrintControlFrom(DisplayControl);
    ReportPage page(job, g, pc);

    PrintPages(job, pc, {[&] {
                   page.Head(kRecordReportTitle, "(Record)       Page 1/1", 14);
                   page.Rule(0.91);
                   page.Footer(0.92, 0.938, footer);
                   page.Prepare(kSetA);
                   display::DisplayRecordWave(page.c(), {g.L, g.T + g.Y(0.08), g.R, g.Y(0.86)}, pc,
                                              RecordData, switches, 0, 0, 0);
               }});
    job.EndDoc();
}

} // namespace files
