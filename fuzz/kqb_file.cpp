// The recorder's record files (.kqb): opened as the Open button and the command line
// open them (the reader, the names, the status panels, the message for a file longer
// than the arrays), then what is shown and exported of the opened recording.
//
// Input: the file as a sparse image (FuzzInput.h), up to six blocks long, read into
// arrays of four blocks so that a too long file is met as well.
#include <cstdlib>
#include <memory>
#include <string>

#include "canvas/RecordingCanvas.h"
#include "fuzz/FuzzInput.h"
#include "recorder/CsvExport.h"
#include "recorder/chart/ChartDraw.h"
#include "recorder/MainForm.h"
#include "recorder/RecordFile.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

namespace {

constexpr int kCapacityBlocks = 4;
constexpr std::size_t kLongestFile = 6 * sizeof(recorder::RecordBlockType) + 100;

struct Rig {
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    recorder::RecorderState state;
    recorder::TForm1 form{state, loop, dialogs};
    Rig() { recorder::InitializeRecorder(state, kCapacityBlocks * recorder::kBlockSamples); }
};

// The opened recording as the Open page shows and exports it: the Open chart with its
// statistics panel, and the CSV export of every sample.
void UseOpened(Rig &rig) {
    const auto &o = rig.state.OpenControl;
    if (o.LastIndex < -1 || o.LastIndex >= static_cast<std::int32_t>(o.Times.size()))
        std::abort(); // the last sample must be one that was read
    // The start and end panels show a date of 2000 to 9999 or none ("Start: 0").
    for (int panel : {2, 3}) {
        const std::string &text = rig.form.StatusBar1.panelText(panel);
        const auto colon = text.find(": ");
        if (colon == std::string::npos)
            std::abort();
        const std::string value = text.substr(colon + 2);
        if (value == "0")
            continue;
        const int year = std::atoi(value.c_str());
        if (year < 2000 || year > 9999 || value.size() != 19 || value[4] != '-')
            std::abort();
    }
    canvas::RecordingCanvas main(400, 300), scale(250, 300);
    const recorder::ChartStateType chart;
    const recorder::ChartDrawResult drawn =
        recorder::DrawChart(recorder::ChartKind::Open, chart, o, o.UnitName,
                            recorder::ChartSurfaces{main, 400, 300, scale, 250, 300}, &rig.form.StatusBar1);
    if (drawn.points < 0 || drawn.points > 400 || drawn.newest > o.LastIndex)
        std::abort(); // the chart shows only samples that were read
    static fuzz::MemoryFile csv;
    const std::int32_t samples = recorder::OpenedSamples(o);
    if (recorder::WriteRecordingCsv(csv.Path(), o, samples) != samples)
        std::abort(); // the export carries every sample
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    static fuzz::MemoryFile file;
    fuzz::BuildSparseImage(in, file, kLongestFile);

    auto rig = std::make_unique<Rig>();
    try {
        rig->form.LoadRecordFile(file.Path());
    } catch (const recorder::RecordFileError &) {
        return 0;
    }
    UseOpened(*rig);
    return 0;
}
