// instrument-sim's side of the line: the byte stream cut into request frames as the
// transport cuts it, each frame answered by the simulated instrument or by the bus of
// simulated slaves, recordings streamed as time passes.
//
// Input: a flag byte (bit 0 the slave bus instead of the instrument, bit 1 an unlock
// value for calibration, bit 2 converter noise), then chunks of an 8-bit length, that
// many bytes and the milliseconds (times 4) until the next.
#include <memory>

#include "fuzz/FuzzInput.h"
#include "sim/BusModel.h"
#include "sim/FrameAssembler.h"
#include "sim/InstrumentModel.h"

namespace {

constexpr double kSilenceSeconds = 0.03; // the transport's default silence
constexpr unsigned kLineRate = 115200;

std::unique_ptr<sim::SlaveModel> MakeModel(std::uint8_t flags) {
    if (flags & 1) {
        sim::BusConfig c;
        for (std::uint8_t a = 1; a <= 12; ++a)
            c.addresses.push_back(a);
        return std::make_unique<sim::BusModel>(c);
    }
    sim::InstrumentConfig c;
    c.noise = (flags & 4) != 0;
    c.realTimeRecording = false; // stream as fast as asked: the run lasts virtual seconds
    if (flags & 2)
        c.unlockValue = 90;
    return std::make_unique<sim::InstrumentModel>(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const auto model = MakeModel(in.Byte());
    sim::FrameAssembler frames(model->UsesRecordingFrames(), kSilenceSeconds);
    double now = 0;
    auto serve = [&] {
        while (auto frame = frames.Next(now))
            model->HandleFrame(*frame, now, kLineRate);
        // A few streamed packets at most: a recording goes on for minutes.
        for (int i = 0; i < 4; ++i)
            if (!model->NextStreamed(now))
                break;
    };
    while (!in.Empty()) {
        const auto chunk = in.Take(in.Byte());
        frames.Push(chunk.data(), chunk.size(), now);
        serve();
        now += in.Byte() * 0.004;
        serve();
    }
    now += 1;
    serve();
    return 0;
}
