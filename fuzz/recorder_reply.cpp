// The recorder's reply handling in both bus modes: replies of the input's making
// arriving in chunks while the recorder polls the channels the input switched on,
// sampling once or continuously, optionally recording into a file.
//
// Input: a flag byte (bit 0 Bus Mode, bit 1 continuous sampling, bit 2 recording into
// a file), for each of the twelve channels its slave address and parameter index (the
// top bit of the index switches the channel on), then chunks of a 16-bit length, that
// many bytes, and the ticks (0-3) that pass before the next.
//
// Besides the state checks, an oracle for stalls: while a run is going, a request goes
// out again within the failure time plus one sample step, whatever came in; or the
// recording has stopped with the failure message.
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "recorder/MainForm.h"
#include "serial/MemoryDevice.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

namespace {

constexpr int kTickMs = 100;
// The longest a silent link keeps a recording going before it is given up (four
// retry ticks of a second).
constexpr std::int64_t kFailureMs = 4000;
constexpr std::size_t kLongestChunk = 1024;
constexpr int kSingleSlaveMode = 0, kBusMode = 1;
// One file block of samples: the recording's arrays hold whole blocks.
constexpr int kCapacity = recorder::kBlockSamples;

struct Rig {
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    recorder::RecorderState state;
    std::shared_ptr<serial::MemoryLine> line = std::make_shared<serial::MemoryLine>();
    recorder::TForm1 form{state, loop, dialogs,
                          [l = line] { return std::make_unique<serial::MemoryDevice>(l); }};
    Rig() { recorder::InitializeRecorder(state, kCapacity); }
};

// The channel table as the settings window leaves it: the highest channel switched on
// and how many are.
void SetChannels(fuzz::Input &in, recorder::comDataType &c) {
    int count = 0;
    for (int k = 0; k < recorder::kChannels; ++k) {
        c.SlaveAddress[k] = in.Byte();
        const std::uint8_t p = in.Byte();
        c.RegisterOffset[k] = static_cast<std::uint16_t>(2 * (p & 0x7F));
        c.Switch[k] = (p & 0x80) != 0;
        if (c.Switch[k]) {
            c.LastChannel = k;
            ++count;
        }
    }
    c.ChannelCount = count;
}

void CheckState(const recorder::RecorderState &s) {
    const auto &c = s.comData;
    if (c.Index < 0 || c.Index >= recorder::kChannels)
        std::abort();
    if (s.RecordControl.Count < 0 || s.RecordControl.Count > kCapacity)
        std::abort();
}

// Aborts when a run has sent nothing for longer than the failure time plus a sample
// step without the recording having stopped with the failure message.
class StallWatch {
public:
    explicit StallWatch(Rig& rig) : rig_(rig), seen_(rig.form.Statistics.requests), since_(rig.loop.monotonicMs()) {}

    void Check()
    {
        auto& form = rig_.form;
        const std::int64_t now = rig_.loop.monotonicMs();
        if (form.Statistics.requests != seen_ || rig_.state.SampleMode == recorder::kStopped) {
            seen_ = form.Statistics.requests;
            since_ = now;
            return;
        }
        if (now - since_ > kFailureMs + form.RecordTimer.interval())
            std::abort();
    }

private:
    Rig& rig_;
    std::uint64_t seen_;
    std::int64_t since_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.Byte();
    auto rig = std::make_unique<Rig>();
    auto &form = rig->form;
    const int mode = (flags & 1) ? kBusMode : kSingleSlaveMode;
    form.ModeOf = [mode] { return mode; };
    SetChannels(in, rig->state.comData);

    form.Comm1.SetBaudRate(serial::TBaudRate::br115200);
    form.Comm1.SetPortOpen(true);
    if (flags & 4) {
        rig->dialogs.saveNames.push_back(fuzz::ScratchFolder() + "/fuzz.kqb");
        rig->dialogs.answers.push_back(true); // overwrite the previous run's file
        form.SeSkinSpeedButton1.click();
        form.SeSkinSpeedButton8.click(); // starts continuous sampling, then recording
    } else if (flags & 2) {
        form.SeSkinSpeedButton6.click();
    } else {
        form.SeSkinSpeedButton5.click();
    }

    StallWatch watch(*rig);
    while (!in.Empty()) {
        const auto chunk = in.Take(in.U16() % kLongestChunk);
        rig->line->arrive(std::vector<std::uint8_t>(chunk.begin(), chunk.end()));
        for (int tick = in.Byte() % 4; tick > 0; --tick) {
            rig->loop.advance(kTickMs);
            watch.Check();
        }
        CheckState(rig->state);
    }
    // Nothing more comes: within the failure time and a sample step a request goes
    // out again, the run ends, or the recording stops with the failure message.
    for (std::int64_t t = 0; t <= kFailureMs + form.RecordTimer.interval(); t += kTickMs) {
        rig->loop.advance(kTickMs);
        watch.Check();
    }
    CheckState(rig->state);
    if (form.SeSkinSpeedButton9.enabled())
        form.SeSkinSpeedButton9.click();
    return 0;
}
