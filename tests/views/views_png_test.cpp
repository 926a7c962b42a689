/*
 * Pixel tests for the display views: each test builds a QPainterCanvas, paints the live-view
 * background with Fill, and hands the returned plot rectangle to one drawing function along with a
 * simulated 3P4W measurement. Keep writes the picture out for a person to look at, and the checks
 * then read pixels back. They check that the corners stay background and that each trace's colour
 * turns up at least a set number of times. A single QGuiApplication, made in SetUpTestSuite, must
 * exist before any canvas draws text.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <string>

#include "display/HarmonicView.h"
#include "display/ParameterView.h"
#include "display/PhaseDiagram.h"
#include "display/WaveformView.h"
#include "canvas/qt/QPainterCanvas.h"
#include "sim/InstrumentModel.h"
#include "sim/Measurement.h"
#include "tests/views/ViewFixture.h"

using namespace display;
using namespace views_test;

namespace {

// Fonts need a GUI application; one lives for the whole test run.
class ViewPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QGuiApplication::instance()) {
            // argc and argv are static because QGuiApplication holds on to them for its whole
            // life. The application is never deleted, so it lasts the whole run.
            static int argc = 1;
            static char name[] = "views_png_tests";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);
        }
    }

    // A measurement of the simulated instrument: 3P4W, 230 V, 5 A, harmonic-rich load.
    static protocol::SamplingDataType SimulatedMeasurement()
    {
        const sim::ThreePhaseSource source{sim::SourceConfig{}};
        protocol::SamplingDataType m{};
        sim::MeasureBlock(source, sim::InstrumentModel::DefaultSettings(), 10.0, nullptr, m);
        // These fields are set to fixed values after the measurement, so the views that show them
        // get the same figures on every call.
        m.KWH = 1.25f;
        m.Average_Power = 2500.0f;
        m.dTime = 1800;
        return m;
    }

    // A pane of the live view: filled with the background, then drawn into the
    // rectangle the refresh passes (1% to 99% of the width, 7% to 94% of the height).
    static Rect Fill(QPainterCanvas& canvas)
    {
        canvas.setBrushColor(Settings().BackgroundColor);
        canvas.FillRect({0, 0, canvas.width(), canvas.height()});
        // For a 512 x 384 canvas this gives Left 5, Top 27, Right 507 and Bottom 361.
        return {qRound(0.01 * canvas.width()), qRound(0.07 * canvas.height()),
                qRound(0.99 * canvas.width()), qRound(0.94 * canvas.height())};
    }

    // Saves the picture when PA_VIEWS_PNG_DIR names a folder, to look at.
    static void Keep(const QPainterCanvas& canvas, const std::string& name)
    {
        // Without the variable nothing is written, and a failed save counts as a test failure only
        // when a folder was named.
        if (const char* dir = std::getenv("PA_VIEWS_PNG_DIR")) {
            EXPECT_TRUE(canvas.SavePng(std::string(dir) + "/" + name + ".png"));
        }
    }

    static int CountOf(const QPainterCanvas& canvas, Color color)
    {
        const QImage& image = canvas.image();
        int n = 0;
        // Each pixel is packed with RGB and compared exactly with the colour, so anti-aliased edge
        // pixels in blended shades are not counted.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += RGB(c.red(), c.green(), c.blue()) == color;
            }
        return n;
    }

    static Color PixelAt(const QPainterCanvas& canvas, int x, int y)
    {
        const QColor c = canvas.image().pixelColor(x, y);
        return RGB(c.red(), c.green(), c.blue());
    }
};

} // namespace

TEST_F(ViewPictures, WaveformShowsEveryTraceInItsColour)
{
    QPainterCanvas canvas(512, 384);
    const Rect r = Fill(canvas);
    DisplaySamplingWave(canvas, r, Settings(), SimulatedMeasurement());
    Keep(canvas, "waveform");
    EXPECT_EQ(PixelAt(canvas, 2, 2), BackColor);
    EXPECT_EQ(PixelAt(canvas, 511, 383), BackColor);
    for (Color color : {U1Color, U2Color, U3Color, I1Color, I2Color, I3Color})
        EXPECT_GT(CountOf(canvas, color), 300) << std::hex << color;
    // The trace of U1 crosses the left edge of the plot at its first sample.
    int u1InFirstColumn = 0;
    // Only column r.Left is scanned, from Top to Bottom inclusive.
    for (int y = r.Top; y <= r.Bottom; ++y)
        u1InFirstColumn += PixelAt(canvas, r.Left, y) == U1Color;
    EXPECT_GE(u1InFirstColumn, 1);
}

TEST_F(ViewPictures, ParameterTableHasItsChannelBars)
{
    QPainterCanvas canvas(512, 384);
    const Rect r = Fill(canvas);
    protocol::Instrument_SetDataType settings = sim::InstrumentModel::DefaultSettings();
    DisplayParameters(canvas, r, Settings(), SimulatedMeasurement(), settings);
    Keep(canvas, "parameters");
    EXPECT_EQ(PixelAt(canvas, 2, 2), BackColor);
    for (Color color : {U1Color, U2Color, U3Color})
        EXPECT_GT(CountOf(canvas, color), 1000) << std::hex << color; // the caption bars
}

TEST_F(ViewPictures, PhaseDiagramHasItsArrows)
{
    QPainterCanvas canvas(512, 384);
    const Rect r = Fill(canvas);
    PrintDeg(canvas, r, Settings(), SimulatedMeasurement());
    Keep(canvas, "phase");
    EXPECT_EQ(PixelAt(canvas, 2, 2), BackColor);
    for (Color color : {kPhaseColorU1, kPhaseColorU2, kPhaseColorU3, kPhaseColorI1,
                        kPhaseColorI2, kPhaseColorI3})
        EXPECT_GT(CountOf(canvas, color), 50) << std::hex << color;
}

TEST_F(ViewPictures, HarmonicPagesDrawBarsAndTables)
{
    for (int page : {0, 1, 10}) {
        QPainterCanvas canvas(1024, 384);
        Rect r = Fill(canvas);
        // The harmonic pages draw down to the bottom edge of the canvas, so the refresh rectangle
        // is stretched past its 94% bottom.
        r.Bottom = canvas.height();
        DisplayControlType d = Settings();
        d.Display_THD_Index = page;
        DisplayHarmonicWave(canvas, r, d, page, SimulatedMeasurement());
        Keep(canvas, "harmonic-page-" + std::to_string(page));
        EXPECT_EQ(PixelAt(canvas, 2, 2), BackColor);
        const Color color = HarmonicPageColor(d, page);
        // Even pages (0 and 10) must show more of the page colour than the odd page 1, which needs
        // only more than 100 pixels.
        EXPECT_GT(CountOf(canvas, color), page % 2 == 0 ? 400 : 100) << page;
    }
}

TEST_F(ViewPictures, HighDpiSurfaceDrawsAtFullResolution)
{
    // At scale 2.0 the image is twice the logical size in each direction. So the width is 1024,
    // and the U1 threshold is twice the 300 used at scale 1.
    QPainterCanvas canvas(512, 384, 2.0);
    const Rect r = Fill(canvas);
    DisplaySamplingWave(canvas, r, Settings(), SimulatedMeasurement());
    Keep(canvas, "waveform-2x");
    EXPECT_EQ(canvas.image().width(), 1024);
    EXPECT_GT(CountOf(canvas, U1Color), 600);
}
