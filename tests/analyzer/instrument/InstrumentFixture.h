#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analyzer/InstrumentWiring.h"
#include "analyzer/MainForm.h"
#include "analyzer/instrument/Calibrate.h"
#include "analyzer/instrument/Unit_Instrument_Options.h"
#include "serial/MemoryDevice.h"
#include "sim/InstrumentModel.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

namespace instrument_test {

// A request as the instrument saw it, with the line rate it was sent at.
struct Sent {
    std::vector<std::uint8_t> frame;
    int rate;
    std::uint8_t address() const { return frame.at(0); }
    std::uint8_t function() const { return frame.at(1); }
    std::uint16_t reg() const { return static_cast<std::uint16_t>(frame.at(2) << 8 | frame.at(3)); }
    // The data bytes of a function-16 write.
    std::vector<std::uint8_t> payload() const { return {frame.begin() + 7, frame.end() - 2}; }
};

inline sim::InstrumentConfig QuietInstrument(unsigned baud = 115200) {
    sim::InstrumentConfig c;
    c.noise = false;
    c.baud = baud;
    return c;
}

inline std::vector<std::uint8_t> BytesOf(float v) {
    std::vector<std::uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The main form on a virtual clock with the instrument settings frame and the
// calibration window wired to its dispatcher; the simulated instrument answers on an
// in-memory line at the rate the port is set to, as a real line would carry it.
struct InstrumentFixture {
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState state;
    std::shared_ptr<serial::MemoryLine> line = std::make_shared<serial::MemoryLine>();
    sim::InstrumentModel instrument;
    analyzer::TForm1 form{state, loop, dialogs, nullptr,
                          [l = line] { return std::make_unique<serial::MemoryDevice>(l); }};
    analyzer::instrument::TFrame_Instrument_Options frame{
        {state.Instrument_SetData, state.dString, form.Link, form.Comm1, loop, dialogs,
         form.sStatusBar1, form.sComboBox3, form.sComboBox4}};
    std::optional<std::uint8_t> unlockValue;
    analyzer::instrument::TForm2 calibration{
        {form.Form2, form.Link, form.Comm1, state.Sampling_Data, dialogs,
         [this] { return unlockValue; }, frame.sButton3, frame.sButton2, form.SpeedButton(6),
         form.SpeedButton(4), form.SpeedButton(8)}};
    std::vector<Sent> sent;
    std::vector<std::pair<int, std::string>> adopted;

    explicit InstrumentFixture(sim::InstrumentConfig config = QuietInstrument(), bool open = true)
        : instrument(config) {
        for (std::size_t i = 0; i < state.dString.size(); ++i)
            state.dString[i] = "D" + std::to_string(i);
        analyzer::WireInstrumentReplies(form.Dispatcher, frame, &calibration);
        frame.AdoptSlaveSettings = [this](int item, const std::string &address) {
            adopted.emplace_back(item, address);
        };
        line->setClock([this] { return loop.monotonicMs(); });
        line->OnWrite = [this](const std::vector<std::uint8_t> &block) {
            const int rate = line->settings.baudRate;
            sent.push_back({block, rate});
            for (auto &reply : instrument.HandleFrame(block, loop.monotonicMs() / 1000.0,
                                                      static_cast<unsigned>(rate)))
                line->arrive(reply.bytes);
        };
        form.Comm1.SetBaudRate(serial::TBaudRate::br115200);
        if (open) {
            form.OpenInstrumentPort();
            loop.advance(500); // the settings read of every opening, answered and shown
            sent.clear();
        }
    }

    // Lets the replies come in and be dispatched.
    void run(int ms = 500) { loop.advance(ms); }

    std::vector<Sent> writesTo(std::uint16_t reg) const {
        std::vector<Sent> out;
        for (const auto &s : sent)
            if (s.function() == 16 && s.reg() == reg)
                out.push_back(s);
        return out;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto &m : dialogs.messages)
            out.push_back(m.text);
        return out;
    }
};

} // namespace instrument_test
