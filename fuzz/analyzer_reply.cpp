// The analyzer's reply handling: a byte stream from the instrument's line, cut into
// receive notifications at points the input chooses, arriving while a request of the
// input's choosing is outstanding (any register, or a waveform recording running).
//
// Input: a flag byte (bit 0 the instrument's USB port, bits 1-2 the line rate, bit 3 a
// recording running, bit 4 a register read sent after the recording command), the
// recording's four list indices, the last request's register and count, then chunks
// of a 16-bit length, that many bytes, and the ticks (0-3) that pass before the next.
#include <cstdlib>
#include <memory>
#include <vector>

#include "analyzer/MainForm.h"
#include "fuzz/FuzzInput.h"
#include "serial/MemoryDevice.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

namespace {

constexpr int kTickMs = 100; // the serial component's poll
constexpr std::size_t kLongestChunk = 8192;

// The state's two recording buffers (14 MB) are made once: zeroing fresh ones for every
// input took most of each run. Everything else goes back to its start value; of the
// recording only its own fields do, as nothing reads its samples before the transfer
// writes them.
analyzer::AnalyzerState &ResetState() {
    static const auto state = std::make_unique<analyzer::AnalyzerState>();
    auto &s = *state;
    s.Sampling_Data = {};
    s.Communication_data = {};
    s.Instrument_SetData = {};
    s.DisplayControl = {};
    s.DisplayMode = 0;
    s.dString = {};
    s.hString = {};
    s.CommPortNumber = 2;
    s.CommPortType = analyzer::kOtherPort;
    s.CommOpenEN = 0;
    s.InstrumentAddress = 1;
    s.RecordHeader = {};
    s.RecordInstrumentData = {};
    s.Record_Length = 0;
    s.i_shift = 0;
    s.Record_RUN = 0;
    s.UsbConnCounter = 0;
    s.UsbResetcount = 0;
    auto &r = s.RecordData;
    r.Total_Record_quantity = 0;
    r.Sampling_Rate = 0;
    r.U_RANGE = r.I_RANGE = 0;
    r.U1Gene = r.I1Gene = r.U2Gene = r.I2Gene = r.U3Gene = r.I3Gene = 0;
    r.RecordDateTime = 0;
    r.Point_Start = r.End_Point = 0;
    r.Display_Number = 0;
    return s;
}

// The main form headless on a virtual clock, its port on an in-memory line on which
// only the input speaks.
struct Rig {
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState &state = ResetState();
    std::shared_ptr<serial::MemoryLine> line = std::make_shared<serial::MemoryLine>();
    analyzer::TForm1 form{state, loop, dialogs, nullptr,
                          [l = line] { return std::make_unique<serial::MemoryDevice>(l); }};
};

constexpr serial::TBaudRate kRates[] = {serial::TBaudRate::br115200, serial::TBaudRate::br9600,
                                        serial::TBaudRate::br19200, serial::TBaudRate::br4800};

// What must hold whatever came in: the recording never claims more samples than its
// arrays hold, and the view's window starts inside it.
void CheckRecording(const analyzer::AnalyzerState &s) {
    const auto &r = s.RecordData;
    if (s.i_shift > protocol::kRecordSamples || r.Total_Record_quantity > protocol::kRecordSamples)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.Byte();
    const std::uint8_t lists[4] = {in.Byte(), in.Byte(), in.Byte(), in.Byte()};
    const std::uint16_t lastRegister = in.U16();
    const std::uint16_t lastCount = in.U16();

    auto rig = std::make_unique<Rig>();
    auto &form = rig->form;
    rig->state.CommPortType = (flags & 1) ? analyzer::kInstrumentUsbPort : analyzer::kOtherPort;
    form.Comm1.SetBaudRate(kRates[(flags >> 1) & 3]);
    try {
        form.OpenInstrumentPort();
    } catch (const serial::ECommError &) {
        std::abort(); // the in-memory line always opens
    }

    const bool recording = (flags & 8) != 0;
    if (recording) {
        toolkit::ComboBox *boxes[] = {&form.sComboBox1, &form.sComboBox2, &form.sComboBox3,
                                      &form.sComboBox4};
        for (int i = 0; i < 4; ++i) {
            const int n = static_cast<int>(boxes[i]->items().size());
            boxes[i]->setItemIndex(n > 0 ? lists[i] % (n + 1) - 1 : -1);
        }
        form.SpeedButton(10).click();
    }
    if (!recording || (flags & 16))
        form.Link.ReadInstrumentCommand(rig->state.InstrumentAddress, lastRegister, lastCount);

    while (!in.Empty()) {
        const auto chunk = in.Take(in.U16() % kLongestChunk);
        rig->line->arrive(std::vector<std::uint8_t>(chunk.begin(), chunk.end()));
        rig->loop.advance(kTickMs * (in.Byte() % 4));
        CheckRecording(rig->state);
    }
    // Let what is left settle and be taken, a reply short of its length after the
    // dispatcher's wait for its rest.
    rig->loop.advance(analyzer::ReplyDispatcher::kStallLimitMs + 4 * kTickMs);
    CheckRecording(rig->state);
    return 0;
}
