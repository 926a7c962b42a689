// Measurement files (.kqm3): the reader, then what the program does with what it read:
// the live view drawn as the render command draws it (waveform or phase diagram,
// parameter table, a harmonic page), the CSV export and the harmonics listing.
//
// Input: a byte choosing the harmonic page (bits 0-3), the phase diagram (bit 4) and
// the picture's size (bits 5-7), then the file's bytes.
#include <cstdlib>
#include <memory>
#include <sstream>

#include "analyzer/HarmonicsCommand.h"
#include "analyzer/RenderCommand.h"
#include "canvas/RecordingCanvas.h"
#include "files/CsvExport.h"
#include "files/MeasurementFile.h"
#include "fuzz/FuzzInput.h"

namespace {

constexpr int kSizes[8][2] = {{1024, 768}, {200, 200},   {8000, 200}, {200, 8000},
                              {640, 480},  {1280, 1024}, {333, 777},  {1017, 729}};

std::unique_ptr<canvas::Canvas> Surface(int width, int height) {
    return std::make_unique<canvas::RecordingCanvas>(width, height);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t view = in.Byte();
    static fuzz::MemoryFile file;
    file.Assign(in.Rest());

    auto measurement = std::make_unique<protocol::SamplingDataType>();
    try {
        files::ReadMeasurementFile(file.Path(), *measurement);
    } catch (const files::FileError &) {
        return 0; // refused with a message: nothing more to do
    }

    display::DisplayControlType dc;
    analyzer::ApplyDefaultViewColours(dc);
    dc.Display_THD_Index = (view & 0x0F) % 12;
    dc.Display_Wave_Deg_Index = (view & 0x10) && measurement->Wiring != 0 ? 1 : 0;
    const auto &s = kSizes[view >> 5];
    analyzer::RenderLiveView(*measurement, dc, s[0], s[1], Surface);

    try {
        files::WriteMeasurementCsv("/dev/null", *measurement);
    } catch (const files::FileError &) {
        std::abort(); // /dev/null always takes it
    }

    std::ostringstream out, err;
    if (analyzer::RunHarmonicsCommand({file.Path()}, out, err) != 0)
        std::abort(); // the file was just read as a measurement
    return 0;
}
