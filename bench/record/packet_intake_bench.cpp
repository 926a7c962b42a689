// packet_intake_bench: the processor time of taking one 6157-byte recording packet, from
// the receive notification (the byte count has settled) to its samples in the recording's
// arrays, with the status and progress updates on the way; beside one CRC-16 pass over the
// same bytes, the work that cannot be skipped. Goal: within 2 times the CRC.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "analyzer/MainForm.h"
#include "protocol/Crc.h"
#include "serial/MemoryDevice.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

namespace {

double CpuMicros(const timespec &a, const timespec &b) {
    return (b.tv_sec - a.tv_sec) * 1e6 + (b.tv_nsec - a.tv_nsec) / 1e3;
}

timespec Now() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState state;
    auto line = std::make_shared<serial::MemoryLine>();
    line->setClock([&loop] { return loop.monotonicMs(); });
    analyzer::TForm1 form(state, loop, dialogs, nullptr,
                          [line] { return std::make_unique<serial::MemoryDevice>(line); });
    form.Comm1.SetBaudRate(serial::TBaudRate::br115200);
    form.OpenInstrumentPort();
    // The receive events are driven here, one per packet, not by the port's timer.
    form.Comm1.OnReceiveData = nullptr;

    std::vector<std::uint8_t> packet(6157);
    packet[0] = 1;
    packet[1] = 3;
    packet[2] = 0x0C; // the byte count field as the instrument fills it
    for (std::size_t i = 3; i < packet.size() - 2; ++i)
        packet[i] = static_cast<std::uint8_t>(i * 13);

    const int rounds = 400;
    std::vector<double> intake, crc;
    volatile std::uint16_t sink = 0;
    for (int i = 0; i < rounds; ++i) {
        state.Record_RUN = 1;
        state.Record_Length = 8000;
        // Packets 1 to 15 of a recording, each after the one before it.
        const std::uint32_t number = static_cast<std::uint32_t>(i % 15) + 1;
        state.i_shift = (number - 1) * 512;
        std::memcpy(packet.data() + 3, &number, sizeof number);
        protocol::AppendCrc(packet.data(), packet.size() - 2);
        line->arrive(packet);
        loop.advance(1000); // the whole packet is on the line
        state.Communication_data.Old_Comm1_DataCount = static_cast<std::int32_t>(packet.size());
        auto t0 = Now();
        form.Dispatcher.Comm1ReceiveData(form.Comm1);
        auto t1 = Now();
        intake.push_back(CpuMicros(t0, t1));
        t0 = Now();
        sink = protocol::GetCRC(packet.data(), packet.size() - 2);
        t1 = Now();
        crc.push_back(CpuMicros(t0, t1));
    }
    (void)sink;
    if (state.i_shift == 0 || state.RecordData.U1_Sampling[state.i_shift - 512] !=
                                  state.RecordInstrumentData.u1_Sampling[0])
        std::printf("warning: the packets did not reach the arrays\n");
    const double a = Median(intake), c = Median(crc);
    std::printf("one 6157-byte recording packet, median of %d: intake %.1f us (CPU), CRC-16 pass "
                "%.1f us, ratio %.2f%s\n",
                rounds, a, c, a / c, a / c <= 2.0 ? "  (goal <= 2: met)" : "  (goal <= 2: MISSED)");
    return 0;
}
