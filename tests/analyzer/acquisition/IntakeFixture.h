#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analyzer/MainForm.h"
#include "protocol/Crc.h"
#include "serial/MemoryDevice.h"
#include "sim/InstrumentModel.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

namespace intake_test {

// One request as the instrument saw it, with the virtual time it was written.
struct Request {
    std::int64_t atMs;
    std::vector<std::uint8_t> frame;
    std::uint8_t function() const { return frame.at(1); }
    std::uint16_t reg() const { return static_cast<std::uint16_t>(frame.at(2) << 8 | frame.at(3)); }
    bool isMeasurementRead() const { return function() == 3 && reg() == 100; }
    bool isKeepAlive() const { return function() == 3 && reg() == 30001; }
};

// A whole frame with its CRC appended.
inline std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> frame)
{
    const std::uint16_t crc = protocol::GetCRC(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// The main form on a virtual clock, its port on an in-memory line paced at the line
// rate, and the simulated instrument answering every request on that line.
struct IntakeFixture {
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState state;
    std::shared_ptr<serial::MemoryLine> line = std::make_shared<serial::MemoryLine>();
    sim::InstrumentModel instrument{[] {
        sim::InstrumentConfig c;
        c.noise = false;
        return c;
    }()};
    analyzer::TForm1 form{state, loop, dialogs, nullptr,
                          [l = line] { return std::make_unique<serial::MemoryDevice>(l); }};
    // Stands in for the software settings frame's Timer1, which ticks the USB supervisor.
    toolkit::Timer supervisorTick{loop, analyzer::UsbSupervisor::kIntervalMs, true};

    std::vector<Request> requests;
    // When false the instrument hears nothing and stays silent.
    bool answering = true;
    // Spoils a reply before it goes on the line: flip bits in it, or drop it.
    std::function<void(const Request& request, sim::Bytes& reply, bool& drop)> fault;

    // open: open the port at once (which asks the instrument for its settings).
    explicit IntakeFixture(std::uint8_t portType = 2, bool open = true)
    {
        for (std::size_t i = 0; i < state.dString.size(); ++i)
            state.dString[i] = "D" + std::to_string(i);
        state.CommPortType = portType;
        supervisorTick.OnTimer = [this] { form.Supervisor.Tick(); };
        line->setClock([this] { return loop.monotonicMs(); });
        line->OnWrite = [this](const std::vector<std::uint8_t>& block) { answer(block); };
        form.Comm1.SetBaudRate(serial::TBaudRate::br115200);
        if (open)
            form.OpenInstrumentPort();
    }

    void answer(const std::vector<std::uint8_t>& block)
    {
        requests.push_back({loop.monotonicMs(), block});
        if (!answering)
            return;
        const Request& request = requests.back();
        for (auto& reply : instrument.HandleFrame(block, loop.monotonicMs() / 1000.0,
                                                  static_cast<unsigned>(line->settings.baudRate))) {
            bool drop = false;
            if (fault)
                fault(request, reply.bytes, drop);
            if (!drop)
                line->arrive(reply.bytes);
        }
    }

    // Lets the start-up settings read be answered and dispatched, then forgets it.
    void settle()
    {
        loop.advance(500);
        requests.clear();
    }

    std::vector<Request> measurementReads() const
    {
        std::vector<Request> out;
        for (const auto& r : requests)
            if (r.isMeasurementRead())
                out.push_back(r);
        return out;
    }

    const std::string& panel(int n) const { return form.sStatusBar1.panelText(n); }
    analyzer::RequestScheduler& scheduler() { return form.Scheduler; }
    protocol::CommunicationType& comm() { return state.Communication_data; }
};

} // namespace intake_test
