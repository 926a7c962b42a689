#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Measurement.h"
#include "analyzer/RenderCommand.h"
#include "canvas/qt/QPainterCanvas.h"

namespace fs = std::filesystem;

namespace {

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        if (!QGuiApplication::instance()) {
            static int argc = 1;
            static char name[] = "render_tests";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);
        }
    }
};
const auto* const kQt = testing::AddGlobalTestEnvironment(new QtEnvironment);

analyzer::RenderBackend Backend()
{
    return {[](int w, int h) -> std::unique_ptr<canvas::Canvas> {
                return std::make_unique<canvas::QPainterCanvas>(w, h);
            },
            [](const canvas::Canvas& c, const std::string& path) {
                const auto* q = dynamic_cast<const canvas::QPainterCanvas*>(&c);
                return q && q->SavePng(path);
            }};
}

canvas::Color ColorAt(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return canvas::RGB(c.red(), c.green(), c.blue());
}

// How many pixels of a colour lie in the box.
int Count(const QImage& image, canvas::Color color, const canvas::Rect& box)
{
    int n = 0;
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x)
            n += ColorAt(image, x, y) == color;
    return n;
}

struct Fixture {
    fs::path dir;
    Fixture()
    {
        std::string templ = (fs::temp_directory_path() / "render-XXXXXX").string();
        dir = mkdtemp(templ.data());
    }
    ~Fixture() { fs::remove_all(dir); }
    std::string write(const std::string& name, const char* bytes, std::size_t size) const
    {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary).write(bytes, static_cast<std::streamsize>(size));
        return p.string();
    }
    std::string measurement() const
    {
        const auto d = liveview_test::ThreePhaseMeasurement();
        return write("m.kqm3", reinterpret_cast<const char*>(d.get()), sizeof *d);
    }
    int run(const std::vector<std::string>& args, std::string* err = nullptr) const
    {
        std::ostringstream out, errors;
        const int status = analyzer::RunRenderCommand(args, out, errors, Backend());
        if (err)
            *err = errors.str();
        return status;
    }
};

} // namespace

// The three panes of a 1024 x 768 live view: the waveform pane at (3, 4) 504 x 376, the
// parameter pane at (514, 4), the harmonic pane at (3, 386) 1014 x 376.
TEST(Render, PictureShowsTheBackgroundAndEveryChannelWhereItsTraceIs)
{
    Fixture f;
    const std::string png = (f.dir / "live.png").string();
    ASSERT_EQ(f.run({f.measurement(), "--out", png}), 0);
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(1024, 768));

    display::DisplayControlType dc;
    analyzer::ApplyDefaultViewColours(dc);
    // Between the panes the frame's own colour, inside them the views' background.
    EXPECT_EQ(ColorAt(image, 1, 1), analyzer::kFrameColor);
    EXPECT_EQ(ColorAt(image, 510, 200), analyzer::kFrameColor);
    for (auto [x, y] : {std::pair{5, 6}, std::pair{1015, 6}, std::pair{5, 760}})
        EXPECT_EQ(ColorAt(image, x, y), dc.BackgroundColor) << x << "," << y;

    // The plot rectangle of the waveform pane (1% .. 99% across, 7% .. 94% down), where
    // only the grid and the traces are drawn: every channel's colour is there.
    const canvas::Rect plot{3 + 5, 4 + 26 + 2, 3 + 499, 4 + 353 - 2};
    const canvas::Color channels[] = {dc.CH1_VoltageColor, dc.CH2_VoltageColor, dc.CH3_VoltageColor,
                                       dc.CH1_CurrentColor, dc.CH2_CurrentColor, dc.CH3_CurrentColor};
    for (canvas::Color c : channels)
        EXPECT_GT(Count(image, c, plot), 200) << std::hex << c;
    // The U1 trace is a sine starting at the centre line: near the left edge its colour
    // lies near the middle of the plot, not at its top or bottom.
    EXPECT_GT(Count(image, dc.CH1_VoltageColor, {plot.Left, 4 + 180, plot.Left + 12, 4 + 210}), 0);
    EXPECT_EQ(Count(image, dc.CH1_VoltageColor, {plot.Left, plot.Top, plot.Left + 12, 4 + 120}), 0);

    // Harmonic page 0: the U1 bar chart below the page boxes, in U1's colour.
    const canvas::Rect bars{3 + 10, 386 + 40, 3 + 1000, 768 - 50};
    EXPECT_GT(Count(image, dc.CH1_VoltageColor, bars), 50);
    EXPECT_EQ(Count(image, dc.CH1_CurrentColor, bars), 0);
}

TEST(Render, PhaseAndPageOptionsChangeThePanes)
{
    Fixture f;
    const std::string file = f.measurement();
    const std::string wave = (f.dir / "wave.png").string(), phase = (f.dir / "phase.png").string();
    ASSERT_EQ(f.run({file, "--out", wave, "--size", "800x600", "--page", "2"}), 0);
    ASSERT_EQ(f.run({file, "--out", phase, "--size", "800x600", "--page", "2", "--phase"}), 0);
    const QImage a(QString::fromStdString(wave)), b(QString::fromStdString(phase));
    ASSERT_EQ(a.size(), QSize(800, 600));
    display::DisplayControlType dc;
    analyzer::ApplyDefaultViewColours(dc);
    // Page 2 is the I1 bar chart; the phase diagram draws its arrows in fixed colours.
    const canvas::Rect bars{13, 302 + 40, 780, 600 - 40};
    EXPECT_GT(Count(a, dc.CH1_CurrentColor, bars), 20);
    EXPECT_EQ(Count(a, dc.CH1_VoltageColor, bars), 0);
    const canvas::Rect upperLeft{3, 4, 3 + 392, 4 + 292};
    EXPECT_GT(Count(a, dc.CH2_VoltageColor, upperLeft), 0);
    EXPECT_NE(a.copy(3, 4, 392, 292), b.copy(3, 4, 392, 292));
    // The parameter pane is the same in both.
    EXPECT_EQ(a.copy(404, 4, 392, 292), b.copy(404, 4, 392, 292));
}

TEST(Render, UnreadableFilesAndBadOptionsExitNonZeroWithAMessage)
{
    Fixture f;
    const std::string good = f.measurement();
    const std::string shortFile = f.write("short.kqm3", "abc", 3);
    const std::string png = (f.dir / "x.png").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{(f.dir / "gone.kqm3").string(), "--out", png}, 1, "No such file or directory"},
        {{shortFile, "--out", png}, 1, "Read beyond end of file"},
        {{good, "--out", (f.dir / "no/such/x.png").string()}, 1, "cannot write the picture"},
        {{good}, 2, "--out FILE.png is required"},
        {{"--out", png}, 2, "expected a measurement file"},
        {{good, "--out", png, "--page", "12"}, 2, "--page needs a harmonic page from 0 to 11"},
        {{good, "--out", png, "--size", "800"}, 2, "--size needs WIDTHxHEIGHT"},
        {{good, "--out", png, "--size", "100000x100"}, 2, "--size needs WIDTHxHEIGHT"},
        {{good, "--out", png, "--zoom"}, 2, "unknown option --zoom"},
        {{good, "--out"}, 2, "--out needs a value"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(f.run(c.args, &err), c.status) << testing::PrintToString(c.args);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    EXPECT_FALSE(fs::exists(png));
}
