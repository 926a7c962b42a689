/*
 * Checks the measurement table drawn onto a recording canvas. It covers the channel bars and
 * captions above the table, the grid lines, and where each row's text lands for each wiring. It
 * also checks which distortion caption bit 7 of the error code picks, the format and colour of
 * values, totals and footer, and the zeros shown without instrument settings. Because every
 * fixture colour is distinct, a test can tell which channel or part drew a text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/ParameterView.h"
#include "tests/canvas/Printers.h"
#include "tests/views/ViewFixture.h"

using namespace display;
using namespace views_test;

namespace {

// The table rectangle of the tests: W = 800, H = 480, so a row is 60 pixels high.
constexpr Rect kTable{10, 60, 810, 540};

// The table of a measurement drawn on a new recording canvas.
struct Draw : RecordingCanvas {
    // Draws into itself in the constructor. With settings it calls the overload that takes
    // instrument settings; otherwise it calls the one without, whose footer is checked for zeros
    // below.
    explicit Draw(const protocol::SamplingDataType& m,
                  const protocol::Instrument_SetDataType* settings = nullptr)
    {
        if (settings)
            DisplayParameters(*this, kTable, Settings(), m, *settings);
        else
            DisplayParameters(*this, kTable, Settings(), m);
    }
};

// True when a solid Scale-coloured line spans the whole table width, from x 10 to 810, at height
// y.
bool HasSolidGridLineAt(const RecordingCanvas& canvas, int y)
{
    for (const DrawOp* op : canvas.lines(Scale))
        if (op->pen.style == PenStyle::Solid && op->points[0] == Point{10, y} &&
            op->points[1] == Point{810, y})
            return true;
    return false;
}

} // namespace

TEST(ParameterView, LayoutFollowsTheWiring)
{
    struct Case {
        std::uint8_t wiring;
        const char* name;
        std::vector<Rect> bars;
        std::vector<Point> channelCaptions;
        bool solidAboveTotals;
        const char* row6;
        const char* row7;
        Point row7At;
        std::size_t channel3Values;
    };
    // The three bars are 237 pixels wide at a 240-pixel step from x 90 and run from y 24 to the
    // table top at 60; each caption sits 10 pixels right of and 4 below its bar's corner.
    const std::vector<Rect> threeBars{{90, 24, 327, 60}, {330, 24, 567, 60}, {570, 24, 807, 60}};
    const std::vector<Point> threeCaptions{{100, 28}, {340, 28}, {580, 28}};
    // Wiring 7 has no name: it is laid out like 3P4W but draws nothing at the footer's name
    // position.
    const Case cases[] = {
        {0, "1P2W", threeBars, threeCaptions, false, "U-CF", "I -CF", {11, 504}, 8},
        {1, "3P3W", {{90, 24, 446, 60}, {450, 24, 806, 60}}, {{100, 28}, {460, 28}}, true,
         "Total", "Integral", {10, 504}, 0},
        {2, "3P4W", threeBars, threeCaptions, true, "Total", "Integral", {10, 504}, 6},
        {3, "3PT3CT", threeBars, threeCaptions, true, "Total", "Integral", {10, 504}, 2},
        {7, "", threeBars, threeCaptions, true, "Total", "Integral", {10, 504}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wiring " << int(c.wiring));
        protocol::SamplingDataType m = Measurement();
        m.Wiring = c.wiring;
        const Draw canvas(m);

        std::vector<Rect> bars;
        for (const DrawOp* op : canvas.ofKind(DrawOp::Kind::FillRect))
            bars.push_back(op->rect);
        EXPECT_EQ(bars, c.bars);
        for (std::size_t i = 0; i < c.channelCaptions.size(); ++i) {
            const std::string caption = "Channel " + std::to_string(i + 1);
            const DrawOp* op = canvas.findText(caption);
            ASSERT_NE(op, nullptr) << caption;
            EXPECT_EQ(op->textPos(), c.channelCaptions[i]);
            EXPECT_EQ(op->font.color, BackColor);
            EXPECT_FALSE(op->background.opaque);
        }
        EXPECT_EQ(canvas.findText("Channel 3") != nullptr, c.channelCaptions.size() == 3);

        // The table's top and bottom edges are solid for every wiring. The line at 420, above the
        // totals row, is solid except for 1P2W, and each wiring draws nine Scale lines.
        EXPECT_TRUE(HasSolidGridLineAt(canvas, 60));
        EXPECT_TRUE(HasSolidGridLineAt(canvas, 540));
        EXPECT_EQ(HasSolidGridLineAt(canvas, 420), c.solidAboveTotals);
        EXPECT_EQ(canvas.lines(Scale).size(), 9u);

        // Rows are 60 pixels high, so row 6 text sits at y 444 and row 7 at 504. 1P2W puts crest
        // factor captions there, with the current caption one pixel further right.
        EXPECT_EQ(TextStringAt(canvas, 10, 444), c.row6);
        EXPECT_EQ(TextStringAt(canvas, c.row7At.X, c.row7At.Y), c.row7);
        const std::string name = c.name;
        if (name.empty())
            EXPECT_TRUE(canvas.textsAt(65, 546).empty());
        else
            EXPECT_EQ(TextStringAt(canvas, 65, 546), name);
        // The count of texts in the U3 colour shows how many channel 3 values each wiring draws;
        // 3P3W has two bars and draws none.
        EXPECT_EQ(TextsIn(canvas, U3Color).size(), c.channel3Values);
    }
}

TEST(ParameterView, DistortionCaptionFollowsBit7OfTheErrorCode)
{
    struct Case {
        std::uint8_t errorCode;
        const char* voltage;
        const char* current;
    };
    // Only bit 7 decides the caption: 0x7F, with every lower bit set, still gives THD-F, and 0x83
    // gives THD-R whatever its low bits are.
    const Case cases[] = {
        {0x00, "U THD-F", "I  THD-F"},
        {0x7F, "U THD-F", "I  THD-F"},
        {0x80, "U THD-R", "I  THD-R"},
        {0x83, "U THD-R", "I  THD-R"},
    };
    for (const Case& c : cases) {
        protocol::SamplingDataType m = Measurement();
        m.Error_code = c.errorCode;
        const Draw canvas(m);
        EXPECT_EQ(TextStringAt(canvas, 10, 324), c.voltage) << int(c.errorCode);
        EXPECT_EQ(TextStringAt(canvas, 11, 384), c.current) << int(c.errorCode);
    }
}

TEST(ParameterView, ValuesTotalsAndFooter)
{
    protocol::Instrument_SetDataType settings{};
    settings.PT = 1.0f;
    settings.CT = 100.0f;
    settings.StopTime = 3600;
    const Draw canvas(Measurement(), &settings);

    struct Case {
        int x, y;
        const char* text;
        Color color;
    };
    // The expected strings trace the measurement: U1_rms 230.1234 to two decimals, I1_rms to four,
    // CH1 power 1050 as 1.05 K W, I1_thdF 0.1 as 10.0 %, and total active power 3150 as 3.15 KW.
    const Case cases[] = {
        // Channel 1, rows 0 to 5.
        {106, 83, "230.12 V", U1Color},
        {106, 143, "5.0123 A", U1Color},
        {106, 203, "1.05 K W", U1Color},
        {106, 263, "0.866  ", U1Color},
        {106, 323, "5.23 %", U1Color},
        {106, 383, "10.0 %", U1Color},
        // Channels 2 and 3; the third channel's power factor has two decimals.
        {346, 83, "229.5 V", U2Color},
        {346, 263, "0.866  ", U2Color},
        {586, 83, "231.0 V", U3Color},
        {586, 263, "0.87  ", U3Color},
        // Totals and the energy integral.
        {106, 443, "3.15 KW", Totals},
        {346, 443, "3.45 KVA", Totals},
        {586, 443, "-1500.VAR", Totals},
        {106, 503, "3.6 KS", Totals},
        {346, 503, "12.5KWH", Totals},
        {586, 503, "3.1 KW avg", Totals},
        // Footer: captions inverted, values plain.
        {12, 546, " Wiring ", BackColor},
        {65, 546, "3P4W", Scale},
        {190, 546, " PT ", BackColor},
        {223, 546, "1.0 ", Scale},
        {370, 546, " CT ", BackColor},
        {403, 546, "100.0 ", Scale},
        {550, 546, " StopTime ", BackColor},
        {616, 546, "3600", Scale},
    };
    for (const Case& c : cases) {
        const DrawOp* op = TextAt(canvas, c.x, c.y);
        ASSERT_NE(op, nullptr) << c.text << " at " << c.x << ", " << c.y;
        EXPECT_EQ(op->text, c.text);
        EXPECT_EQ(op->font.color, c.color) << c.text;
    }

    // Values are 16-point on a transparent background, and captions are 10-point in the scale
    // colour. Footer tags are 8-point bold in BackColor on an opaque Scale background, and footer
    // values are the reverse.
    const DrawOp* value = TextAt(canvas, 106, 83);
    EXPECT_EQ(value->font.size, 16);
    EXPECT_FALSE(value->background.opaque);
    const DrawOp* caption = TextAt(canvas, 10, 84);
    EXPECT_EQ(caption->text, "Urms ");
    EXPECT_EQ(caption->font.size, 10);
    EXPECT_EQ(caption->font.color, Scale);
    const DrawOp* tag = TextAt(canvas, 12, 546);
    EXPECT_EQ(tag->font.size, 8);
    EXPECT_EQ(tag->font.style, FontStyle::Bold);
    EXPECT_EQ(tag->background, (Background{true, Scale}));
    EXPECT_EQ(TextAt(canvas, 616, 546)->background, (Background{true, BackColor}));
}

TEST(ParameterView, OnePhaseShowsCrestFactorsInsteadOfTotals)
{
    protocol::SamplingDataType m = Measurement();
    m.Wiring = 0;
    const Draw canvas(m);
    // In place of totals, 1P2W shows the crest factors 1.414 and 1.5 as percentages with one
    // decimal, and draws nothing in the totals colour.
    EXPECT_EQ(TextStringAt(canvas, 106, 443), "141.4%");
    EXPECT_EQ(TextStringAt(canvas, 106, 503), "150.0%");
    EXPECT_TRUE(TextsIn(canvas, Totals).empty());
}

TEST(ParameterView, WithoutInstrumentSettingsTheFooterShowsZeros)
{
    const Draw canvas(Measurement());
    // Without instrument settings, PT, CT and StopTime print as zero.
    EXPECT_EQ(TextStringAt(canvas, 223, 546), "0.0 ");
    EXPECT_EQ(TextStringAt(canvas, 403, 546), "0.0 ");
    EXPECT_EQ(TextStringAt(canvas, 616, 546), "0");
}
