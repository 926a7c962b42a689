// Record files (.kqr3): the reader, then the record view drawn as the render command
// draws it and the CSV export of every sample.
//
// Input: a byte choosing the picture's size (bits 0-2), whether the window's first
// sample (a 32-bit number) and zoom (bits 4-6) are given as on the command line
// (bit 3), then the file as a sparse image (FuzzInput.h): a file of 6.9 MB costs the
// input only its non-zero pieces.
#include <cstdlib>
#include <memory>

#include "analyzer/RenderCommand.h"
#include "canvas/RecordingCanvas.h"
#include "files/CsvExport.h"
#include "files/RecordIo.h"
#include "fuzz/FuzzInput.h"

namespace {

constexpr int kSizes[8][2] = {{1024, 768}, {200, 200},   {8000, 200}, {200, 8000},
                              {640, 480},  {1280, 1024}, {333, 777},  {996, 585}};
constexpr std::uint16_t kZooms[4] = {64, 128, 256, 512};
// Exports longer than this are left out: each costs a second of formatting and tells
// nothing a shorter one does not (the count is still checked against the arrays).
constexpr std::size_t kLongestExport = 8192;

std::unique_ptr<canvas::Canvas> Surface(int width, int height) {
    return std::make_unique<canvas::RecordingCanvas>(width, height);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t view = in.Byte();
    const std::uint32_t start = (view & 8) ? in.U32() : 0;
    static fuzz::MemoryFile file;
    fuzz::BuildSparseImage(in, file, sizeof(protocol::RecordFileType) + 64);

    static const auto record = std::make_unique<protocol::RecordFileType>();
    try {
        files::ReadRecord(file.Path(), *record, "a recording");
    } catch (const files::FileError &) {
        return 0;
    }
    if (view & 8) {
        record->RecordData.Point_Start = start;
        record->RecordData.Display_Number = kZooms[(view >> 4) & 3];
    }

    const std::size_t samples = files::RecordSampleCount(record->RecordData);
    if (samples > protocol::kRecordSamples)
        std::abort();

    display::DisplayControlType dc;
    analyzer::ApplyDefaultViewColours(dc);
    const auto &s = kSizes[view & 7];
    analyzer::RenderRecordView(*record, dc, s[0], s[1], Surface);

    if (samples <= kLongestExport) {
        try {
            files::WriteRecordCsv("/dev/null", record->RecordData);
        } catch (const files::FileError &) {
            std::abort();
        }
    }
    return 0;
}
