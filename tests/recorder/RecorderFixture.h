#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "protocol/Crc.h"
#include "recorder/RecordFile.h"
#include "recorder/RecorderApp.h"
#include "serial/MemoryDevice.h"
#include "sim/BusModel.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"
#include "tests/TestPaths.h"

namespace recorder_test {

namespace fs = std::filesystem;

// A fresh folder per fixture, removed afterwards.
struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "recorder-test-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> frame)
{
    const std::uint16_t crc = protocol::GetCRC(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// One request as the bus saw it.
struct Request {
    std::int64_t atMs;
    std::vector<std::uint8_t> frame;
    int slave() const { return frame.at(0); }
    int reg() const { return frame.at(2) << 8 | frame.at(3); }
    int count() const { return frame.at(4) << 8 | frame.at(5); }
};

// The language files the programs ship, in the source tree.
inline std::string ShippedLanguageDir()
{
    return (fs::path(testpaths::SourceDir()) / "Language").string();
}

// The recorder's windows on a virtual clock, with a bus of fixed-value slaves
// (slave x 1000 + p + 0.5) on an in-memory line, its own settings and catalogues
// in a temporary folder. `settings` is the SysSet.ini text to start with.
// The virtual clock, which can also hold the program up as a busy machine does: time
// jumps, and each timer due meanwhile fires once, as after a real stall.
struct StallingLoop : toolkit::VirtualEventLoop {
    void stall(std::int64_t milliseconds) { advanceSkippingMissed(milliseconds); }
};

struct RecorderFixture {
    TempDir dir;
    StallingLoop loop;
    toolkit::ScriptedDialogs dialogs;
    std::shared_ptr<serial::MemoryLine> line = std::make_shared<serial::MemoryLine>();
    sim::BusModel bus{[] {
        sim::BusConfig c;
        for (std::uint8_t a = 1; a <= 12; ++a)
            c.addresses.push_back(a);
        c.fixed = true;
        return c;
    }()};
    std::unique_ptr<recorder::RecorderApp> app;
    std::vector<Request> requests;
    bool answering = true;
    // Spoils a reply before it goes on the line (flip bytes, replace it, or drop it).
    std::function<void(const Request&, std::vector<std::uint8_t>& reply, bool& drop)> fault;

    explicit RecorderFixture(const std::string& settings = {}, int capacity = 5000,
                             bool catalogues = true)
    {
        if (!settings.empty())
            WriteText(dir / "SysSet.ini", settings);
        if (catalogues) {
            std::string parameters, units;
            for (const auto& p : recorder::TRecSetForm::BuiltInParameters())
                parameters += p + "\n";
            for (const auto& u : recorder::TRecSetForm::BuiltInUnits())
                units += u + "\n";
            WriteText(dir / "Parameter.txt", parameters);
            WriteText(dir / "Unit.txt", units);
        }
        line->setClock([this] { return loop.monotonicMs(); });
        line->OnWrite = [this](const std::vector<std::uint8_t>& block) { answer(block); };
        app = std::make_unique<recorder::RecorderApp>(recorder::RecorderEnvironment{
            loop, dialogs, [l = line] { return std::make_unique<serial::MemoryDevice>(l); },
            dir / "SysSet.ini", "", dir.path.string(), capacity, ShippedLanguageDir(), [] { return 1033; }});
        app->Start(false);
        form().Comm1.SetBaudRate(serial::TBaudRate::br115200);
        form().Comm1.SetPortOpen(true);
    }

    recorder::TForm1& form() { return app->form; }
    recorder::TRecSetForm& recSet() { return app->recSetForm; }
    recorder::RecorderState& state() { return app->state; }

    void answer(const std::vector<std::uint8_t>& block)
    {
        requests.push_back({loop.monotonicMs(), block});
        if (!answering)
            return;
        for (auto& reply : bus.HandleFrame(block, loop.monotonicMs() / 1000.0, 115200)) {
            bool drop = false;
            if (fault)
                fault(requests.back(), reply.bytes, drop);
            if (!drop)
                line->arrive(reply.bytes);
        }
    }

    // Runs until the predicate holds; false after limitMs of virtual time.
    bool runUntil(const std::function<bool()>& done, std::int64_t limitMs = 60000)
    {
        return loop.advanceUntil(done, limitMs);
    }
};

// SysSet.ini text: channels switched on by letter, a mode and steps.
inline std::string Settings(const std::string& on, int mode = 1, int sampleStep = 1, int saveStep = 0)
{
    std::string s = "[Switch]\n";
    for (int k = 0; k < 12; ++k)
        s += "Ch" + std::string(1, static_cast<char>('A' + k)) + "=" +
             (on.find(static_cast<char>('A' + k)) != std::string::npos ? "1" : "0") + "\n";
    s += "[SlaveAddress]\n";
    for (int k = 0; k < 12; ++k)
        s += "Ch" + std::string(1, static_cast<char>('A' + k)) + "=" + std::to_string(k + 1) + "\n";
    s += "[RegisterAddress]\n";
    for (int k = 0; k < 12; ++k)
        s += "Ch" + std::string(1, static_cast<char>('A' + k)) + "=" + std::to_string(k) + "\n";
    s += "[Unit]\nChH=W\n";
    s += "[SampleStep]\nTime=" + std::to_string(sampleStep) + "\n[SaveStep]\nTime=" + std::to_string(saveStep) +
         "\n[Mode]\nMode=" + std::to_string(mode) + "\n";
    return s;
}

// A record file as the program reads it back.
struct Opened {
    recorder::RecorderState state;
    explicit Opened(const std::string& path)
    {
        recorder::InitializeRecorder(state, 5000);
        recorder::ReadRecordFile(path, state.OpenControl);
    }
    const recorder::RecordControlType& r() const { return state.OpenControl; }
};

// The times (seconds on the simulator's clock) of the requests its log shows received.
inline std::vector<double> RequestTimes(const std::string& log)
{
    std::vector<double> times;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 12 && line[0] == '[' && line.find("] rx ") != std::string::npos)
            times.push_back(std::stod(line.substr(1)));
    return times;
}

} // namespace recorder_test
