/*
 * Turns the render command's arguments into a PNG picture of one of two views: the live view of a
 * measurement file, or the record view of a record file. RunRenderCommand answers a lone help
 * request and hands trend logs to the trend renderer. Otherwise ParseArguments fills the options,
 * and the file's record extension picks RenderRecordView or RenderLiveView. Both renderers build
 * the window's frame on a local copy of the display settings, with a status bar used only by the
 * frame. They draw through surfaces from the backend's makeSurface and return one picture, which
 * the backend's savePng writes. Exit status is 0 when written, 1 when reading or writing fails,
 * and 2 on a usage error.
 */
#include "analyzer/RenderCommand.h"

#include <charconv>
#include <memory>
#include <optional>
#include <ostream>

#include "analyzer/TrendCommands.h"
#include "display/RecordView.h"
#include "files/MeasurementFile.h"
#include "files/Extension.h"
#include "files/RecordIo.h"
#include "toolkit/CommandArguments.h"
#include "toolkit/Controls.h"
#include "toolkit/NumberText.h"
#include "toolkit/VirtualEventLoop.h"

namespace analyzer {

namespace {

constexpr const char* kUsage =
    "usage: power-analyzer render FILE.kqm3 --out FILE.png [--size WxH] [--phase] [--page N]\n"
    "Draws the live view of a measurement file (waveform, parameter table and harmonics, as\n"
    "the window shows them) into a PNG picture, without opening a window.\n"
    "  --out FILE.png  the picture to write\n"
    "  --size WxH      size of the live view in pixels (default 1024x768; 200 to 8000 each)\n"
    "  --phase         the phase diagram in place of the waveform (not for 1P2W wiring)\n"
    "  --page N        harmonic page 0 to 11: 0 U1 Wave, 1 U1 Report, 2 I1 Wave, ...\n"
    "\n"
    "usage: power-analyzer render FILE.kqr3 --out FILE.png [--size WxH] [--start N]\n"
    "                             [--zoom 64|128|256|512]\n"
    "Draws the record view of a record file (its traces, grid, time labels and legend, without\n"
    "the cursor) into a PNG picture. By default the window saved in the file is drawn.\n"
    "  --start N       first sample of the window (held at the recording's length)\n"
    "  --zoom N        samples per window: 64, 128, 256 or 512\n";


// The parsed command line. pageGiven exists because the default page 0 looks the same as an
// explicit --page 0, and only an explicit page is refused for record files. start and zoom stay
// empty unless given, so the file's saved window is only overridden on request.
struct RenderOptions {
    std::string file;
    std::string out;
    int width = 1024;
    int height = 768;
    bool phase = false;
    int page = 0;
    bool pageGiven = false;
    std::optional<std::uint32_t> start;
    std::optional<std::uint16_t> zoom;
};

// Fills `o` from the arguments; false with the reason in `problem` on a usage error.
bool ParseArguments(const std::vector<std::string>& args, RenderOptions& o, std::string& problem)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Options that take a value pass through HasOptionValue before args[++i] reads the next
        // argument. When it fails, parsing stops with `problem` handed to it for the reason.
        const bool takesValue = a == "--out" || a == "--size" || a == "--page" || a == "--start" || a == "--zoom";
        if (takesValue && !toolkit::HasOptionValue(args, i, problem))
            return false;
        if (a == "--out") {
            o.out = args[++i];
        } else if (a == "--size") {
            // A size that does not parse leaves width and height to ParsePictureSize and takes its
            // message from PictureSizeProblem.
            if (!toolkit::ParsePictureSize(args[++i], o.width, o.height)) {
                problem = toolkit::PictureSizeProblem(args[i]);
                return false;
            }
        } else if (a == "--page") {
            const auto n = toolkit::WholeNumber(args[++i]);
            // WholeNumber gives no value for text that is not a whole number. That case and
            // anything outside the twelve harmonic pages 0 to 11 are both refused.
            if (!n || *n < 0 || *n > 11) {
                problem = "--page needs a harmonic page from 0 to 11, not \"" + args[i] + "\"";
                return false;
            }
            o.page = *n;
            o.pageGiven = true;
        } else if (a == "--start") {
            const std::string& v = args[++i];
            std::uint32_t n = 0;
            if (!toolkit::ParseNumber(v, n)) {
                problem = "--start needs a sample number (0 or more), not \"" + v + "\"";
                return false;
            }
            o.start = n;
        } else if (a == "--zoom") {
            const auto n = toolkit::WholeNumber(args[++i]);
            // Only the four window sizes are accepted, so the cast below cannot lose anything: 512
            // at most fits in 16 bits.
            if (!n || (*n != 64 && *n != 128 && *n != 256 && *n != 512)) {
                problem = "--zoom needs 64, 128, 256 or 512 samples, not \"" + args[i] + "\"";
                return false;
            }
            o.zoom = static_cast<std::uint16_t>(*n);
        } else if (a == "--phase") {
            o.phase = true;
        } else if (!toolkit::TakeInputFile(a, o.file, "measurement file", problem)) {
            return false;
        }
    }
    // The kind of file is known only once all arguments are read. So the cross-checks below run
    // after the loop, and only the first failing one is reported. For example, "x.kqr3 --phase"
    // without --out reports the missing --out, not the misplaced --phase.
    const bool record = files::RecordExtension().Matches(o.file);
    if (o.file.empty())
        problem = "expected a measurement file (.kqm3) or a record file (.kqr3)";
    else if (o.out.empty())
        problem = "--out FILE.png is required";
    else if (record && (o.phase || o.pageGiven))
        problem = "--phase and --page are for measurement files (.kqm3)";
    else if (!record && (o.start || o.zoom))
        problem = "--start and --zoom are for record files (.kqr3)";
    return problem.empty();
}

} // namespace

// Only the nine colour fields and the pen width are replaced. Every other setting in `dc` keeps
// its value, which is why callers set the page and wave indices after this call.
void ApplyDefaultViewColours(display::DisplayControlType& dc)
{
    const display::DisplayControlType factory{};
    dc.BackgroundColor = factory.BackgroundColor;
    dc.ScaleColor = factory.ScaleColor;
    dc.CH1_VoltageColor = factory.CH1_VoltageColor;
    dc.CH2_VoltageColor = factory.CH2_VoltageColor;
    dc.CH3_VoltageColor = factory.CH3_VoltageColor;
    dc.CH1_CurrentColor = factory.CH1_CurrentColor;
    dc.CH2_CurrentColor = factory.CH2_CurrentColor;
    dc.CH3_CurrentColor = factory.CH3_CurrentColor;
    dc.ZonghecanshuColor = factory.ZonghecanshuColor;
    dc.PenWidth = 1;
}

std::unique_ptr<canvas::Canvas> RenderLiveView(const protocol::SamplingDataType& data,
                                                const display::DisplayControlType& DisplayControl,
                                                int width, int height,
                                                const display::TFrame_Test::SurfaceFactory& makeSurface)
{
    // The frame is given a local copy, so the caller's const settings are left as passed.
    display::DisplayControlType dc = DisplayControl;
    const std::uint8_t normalLayout = 0;
    toolkit::StatusBar status("sStatusBar1", {100, 120, 220, 250, 100});
    display::TFrame_Test frame(dc, data, normalLayout, status, {});
    frame.SetFrameSize(width, height);
    frame.SetFormWidth(width);
    frame.Initialize_Test_Form();
    // Surfaces as large as the frame hold every pane.
    frame.CreateSurfaces(width, height * 2, makeSurface);
    // Refresh draws the frame's contents before each pane is painted out of it below.
    frame.Refresh();

    auto picture = makeSurface(width, height);
    picture->setBrushColor(kFrameColor);
    // The whole picture is first filled with the frame colour, so any area no pane covers shows
    // that colour.
    picture->FillRect({0, 0, width, height});
    // Each pane pairs the panel that gives its position in the picture with the paint box that
    // gives its size and contents.
    const std::pair<const display::TPanel*, const toolkit::PaintBox*> panes[] = {
        {&frame.sPanel1, &frame.PaintBox1},
        {&frame.sPanel3, &frame.PaintBox4},
        {&frame.sPanel2, &frame.PaintBox2}};
    for (auto [panel, box] : panes) {
        // A pane whose box has no width or height is skipped, so makeSurface is never asked for an
        // empty surface.
        if (box->width() <= 0 || box->height() <= 0)
            continue;
        // The pane's own box clips its surface, as the paint box on screen does.
        auto pane = makeSurface(box->width(), box->height());
        frame.Paint(*box, *pane);
        // The pane's surface is copied into the picture at its panel's top-left corner.
        picture->Draw(panel->bounds().Left, panel->bounds().Top, *pane);
    }
    return picture;
}

std::unique_ptr<display::Canvas> RenderRecordView(protocol::RecordFileType& file,
                                                  const display::DisplayControlType& DisplayControl,
                                                  int width, int height,
                                                  const display::TFrame_Test::SurfaceFactory& makeSurface)
{
    display::DisplayControlType dc = DisplayControl;
    toolkit::StatusBar status("sStatusBar1", {100, 120, 220, 250, 100});
    // The record frame needs an event loop; this one is local and ends with the function.
    toolkit::VirtualEventLoop loop;
    display::TFrame_Record frame(dc, file.RecordData, file.data, status, loop, {});
    // The frame is taller than the picture by the scroll bar's height, so the paint box below it
    // gets exactly `height` pixels, as the surface and picture do.
    frame.SetFrameSize(width, height + display::TFrame_Record::kScrollBarHeight);
    frame.CreateSurface(width, height, makeSurface);
    frame.Redraw();
    auto picture = makeSurface(width, height);
    // Redraw fills the frame's surface, and Paint then copies the paint box into the picture the
    // caller receives.
    frame.Paint(*picture);
    return picture;
}

int RunRenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const RenderBackend& backend)
{
    // Help is given only when it is the single argument, and it prints the trend usage too.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage << "\n" << kTrendRenderUsage;
        return 0;
    }
    // Trend logs take their own path before this command's parser sees the arguments.
    if (NamesTrendLog(args))
        return RunTrendRender(args, out, err, backend);
    RenderOptions o;
    std::string problem;
    if (!ParseArguments(args, o, problem)) {
        err << "power-analyzer render: " << problem << "\n" << kUsage;
        return 2;
    }

    // This is the same extension test ParseArguments used to decide which options are allowed.
    if (files::RecordExtension().Matches(o.file)) {
        auto file = std::make_unique<protocol::RecordFileType>();
        try {
            files::ReadRecord(o.file, *file, "a recording");
        } catch (const files::FileError& e) {
            err << "power-analyzer render: " << e.what() << "\n";
            return 1;
        }
        // Given --start and --zoom replace the window saved in the file before it is drawn.
        if (o.start)
            file->RecordData.Point_Start = *o.start;
        if (o.zoom)
            file->RecordData.Display_Number = *o.zoom;
        display::DisplayControlType dc;
        // The default colours are used here, not the saved settings as the report command uses.
        ApplyDefaultViewColours(dc);
        const auto picture = RenderRecordView(*file, dc, o.width, o.height, backend.makeSurface);
        if (!backend.savePng(*picture, o.out)) {
            err << "power-analyzer render: cannot write the picture \"" << o.out << "\"\n";
            return 1;
        }
        return 0;
    }

    auto data = std::make_unique<protocol::SamplingDataType>();
    try {
        files::ReadMeasurementFile(o.file, *data);
    } catch (const files::FileError& e) {
        err << "power-analyzer render: " << e.what() << "\n";
        return 1;
    }

    display::DisplayControlType dc;
    ApplyDefaultViewColours(dc);
    dc.Display_THD_Index = o.page;
    // Wiring 0 has no phase diagram, so a --phase request only brings a warning. The waveform is
    // drawn and the exit status stays 0.
    if (o.phase && data->Wiring == 0)
        err << "power-analyzer render: a 1P2W measurement has no phase diagram; drawing the "
               "waveform\n";
    dc.Display_Wave_Deg_Index = o.phase && data->Wiring != 0 ? 1 : 0;

    const auto picture = RenderLiveView(*data, dc, o.width, o.height, backend.makeSurface);
    if (!backend.savePng(*picture, o.out)) {
        err << "power-analyzer render: cannot write the picture \"" << o.out << "\"\n";
        return 1;
    }
    return 0;
}

} // namespace analyzer
