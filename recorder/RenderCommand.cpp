/*
 * Draws a record file's Open chart into a PNG for the render command. It parses the arguments,
 * reads the file into a fresh state's opened recording, draws the chart off-screen into one
 * picture and saves it, then prints the status bar's filled panels. RenderOpenChart composes the
 * picture from a pen-marker strip, the chart surface and the scale surface that DrawChart draws
 * on. The exit code is 0 on success, 2 for bad arguments, and 1 when the file cannot be read or
 * the picture cannot be written.
 */
#include "recorder/RenderCommand.h"

#include <charconv>
#include <optional>
#include <ostream>

#include "files/Extension.h"
#include "recorder/RecordFile.h"
#include "toolkit/CommandArguments.h"
#include "toolkit/Controls.h"
#include "toolkit/NumberText.h"

namespace recorder {

namespace {

constexpr const char* kUsage =
    "usage: modbus-recorder render FILE.kqb --out FILE.png [--size WxH] [--step N] [--offset N]\n"
    "                              [--range 0|1|2] [--stats]\n"
    "Draws the Open Record page's chart of a record file into a PNG picture, without opening\n"
    "a window, and prints the status bar's texts (step, length, start, end, total).\n"
    "The picture: a 25-pixel white strip with the channels' pen markers at the left, the\n"
    "chart (newest sample at the left edge), and the right-hand panel with the percentage\n"
    "scale, 50 pixels wide, or 250 with the statistics table.\n"
    "  --out FILE.png  the picture to write\n"
    "  --size WxH      size of the picture in pixels (default 1024x600; 200 to 8000 each)\n"
    "  --step N        samples per pixel column (default 1)\n"
    "  --offset N      samples skipped from the newest end (default 0)\n"
    "  --range M       0 positive (default), 1 positive and negative, 2 negative\n"
    "  --stats         the widened right-hand panel with each channel's average, maximum\n"
    "                  and minimum over the samples shown\n";

// Width of the white strip at the left where the pen markers go.
constexpr int kPenStrip = 25;

struct RenderOptions {
    std::string file;
    std::string out;
    int width = 1024;
    int height = 600;
    ChartStateType state;
};

bool ParseArguments(const std::vector<std::string>& args, RenderOptions& o, std::string& problem)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Checked before args[++i], so an option given last without its value is reported instead
        // of read past the end.
        const bool takesValue = a == "--out" || a == "--size" || a == "--step" || a == "--offset" || a == "--range";
        if (takesValue && !toolkit::HasOptionValue(args, i, problem))
            return false;
        // A repeated option overrides the earlier one.
        if (a == "--out") {
            o.out = args[++i];
        } else if (a == "--size") {
            if (!toolkit::ParsePictureSize(args[++i], o.width, o.height)) {
                problem = toolkit::PictureSizeProblem(args[i]);
                return false;
            }
        } else if (a == "--step") {
            const auto n = toolkit::WholeNumber(args[++i]);
            if (!n || *n < 1 || *n > kCapacity) {
                problem = "--step needs samples per pixel from 1 to " + std::to_string(kCapacity) + ", not \"" +
                          args[i] + "\"";
                return false;
            }
            o.state.DisplayStep = *n;
        } else if (a == "--offset") {
            const auto n = toolkit::WholeNumber(args[++i]);
            if (!n || *n < 0 || *n > kCapacity) {
                problem = "--offset needs a sample count from 0 to " + std::to_string(kCapacity) + ", not \"" +
                          args[i] + "\"";
                return false;
            }
            o.state.ScrollOffset = *n;
        } else if (a == "--range") {
            const auto n = toolkit::WholeNumber(args[++i]);
            if (!n || *n < 0 || *n > 2) {
                problem = "--range needs 0, 1 or 2, not \"" + args[i] + "\"";
                return false;
            }
            o.state.RangeMode = *n;
        } else if (a == "--stats") {
            o.state.StatsShown = true;
        } else if (!toolkit::TakeInputFile(a, o.file, "record file", problem)) {
            return false;
        }
    }
    // Only the first missing piece is reported: the file, then its extension, then --out.
    if (o.file.empty())
        problem = "expected a record file (.kqb)";
    else if (!files::RecorderBlockExtension().Matches(o.file))
        problem = "\"" + o.file + "\" is not a record file (.kqb)";
    else if (o.out.empty())
        problem = "--out FILE.png is required";
    return problem.empty();
}

} // namespace

std::unique_ptr<canvas::Canvas> RenderOpenChart(const RecordControlType& recording, const ChartStateType& state,
                                                int width, int height, const RenderBackend& backend,
                                                toolkit::StatusBar* status)
{
    const int right = state.StatsShown ? 250 : 50;
    // For example, width 1024 gives a 949-pixel chart (1024 - 25 - 50), or 749 with --stats. At
    // width 200 with --stats the difference is negative, and max keeps it at 1.
    const int W = std::max(1, width - kPenStrip - right);
    auto main = backend.makeSurface(W, height);
    auto scale = backend.makeSurface(right, height);
    const std::array<std::string, kChannels>& units = recording.UnitName;
    const ChartDrawResult drawn = DrawChart(ChartKind::Open, state, recording, units,
                                            ChartSurfaces{*main, W, height, *scale, right, height}, status);

    auto picture = backend.makeSurface(width, height);
    picture->setBrushColor(0xFFFFFF);
    picture->FillRect({0, 0, width, height});
    for (int c = 0; c < kChannels; ++c)
        if (drawn.traced[c] && drawn.penTop[c] > -kPenImageHeight && drawn.penTop[c] < height)
            DrawPenMarker(*picture, 0, drawn.penTop[c], kChannelColors[c]);
    // The layers go in order onto the white ground: markers first, then the chart at x = 25, then
    // the scale flush with the right edge.
    picture->Draw(kPenStrip, 0, *main);
    picture->Draw(width - right, 0, *scale);
    return picture;
}

int RunRenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const RenderBackend& backend)
{
    // Help is given only when it is the sole argument; anywhere else it goes to the parser.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage;
        return 0;
    }
    RenderOptions o;
    std::string problem;
    if (!ParseArguments(args, o, problem)) {
        err << "modbus-recorder render: " << problem << "\n" << kUsage;
        return 2;
    }
    RecorderState state;
    // The default capacity holds 900 blocks. A longer file is still drawn from its first 900
    // blocks, after the warning.
    InitializeRecorder(state);
    RecordControlType& recording = state.OpenControl;
    try {
        const OpenResult read = ReadRecordFile(o.file, recording);
        if (read.truncated())
            err << "modbus-recorder render: the file holds " << read.blocksInFile << " blocks; only the first "
                << read.blocksRead << " are drawn\n";
    } catch (const RecordFileError& e) {
        err << "modbus-recorder render: " << e.what() << "\n";
        return 1;
    }
    // Seven panels of these widths are passed to the drawing; panels 2 to 6 that end up non-empty
    // are printed.
    toolkit::StatusBar status("StatusBar1", {180, 150, 100, 120, 150, 150, 150});
    const auto picture = RenderOpenChart(recording, o.state, o.width, o.height, backend, &status);
    if (!backend.savePng(*picture, o.out)) {
        err << "modbus-recorder render: cannot write the picture \"" << o.out << "\"\n";
        return 1;
    }
    for (int panel = 2; panel <= 6; ++panel)
        if (!status.panelText(panel).empty())
            out << status.panelText(panel) << "\n";
    // The note goes to out after the panels, and the exit code stays 0.
    if (ChartSamples(ChartKind::Open, recording) < 2)
        out << "The file holds fewer than two samples: only the grid is drawn.\n";
    return 0;
}

} // namespace recorder
