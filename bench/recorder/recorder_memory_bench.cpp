// Resident memory of the recorder's logic while a recording runs: after start-up, with
// the live recording filled to its 900000 samples (Bus Mode, 0.25 s steps, on a virtual
// clock against simulated slaves), and with a 900-block file opened beside it. The Qt
// window adds its own share: run `modbus-recorder` and look at its VmRSS for that.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "recorder/RecorderApp.h"
#include "serial/MemoryDevice.h"
#include "sim/BusModel.h"
#include "toolkit/Dialogs.h"
#include "toolkit/VirtualEventLoop.h"

namespace {

long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

class QuietDialogs : public toolkit::Dialogs {
public:
    explicit QuietDialogs(std::string out) : out_(std::move(out)) {}
    void information(const std::string& t) override { std::printf("  (message: %s)\n", t.c_str()); }
    void error(const std::string& t) override { std::printf("  (error: %s)\n", t.c_str()); }
    bool question(const std::string&, const std::string&) override { return true; }
    std::optional<std::string> openFile(const std::string&, const std::string&, const std::string&) override
    {
        return out_;
    }
    std::optional<std::string> saveFile(const std::string&, const std::string&, const std::string&) override
    {
        return out_;
    }
    bool printerSetup() override { return false; }

private:
    std::string out_;
};

void Report(const char* when)
{
    std::printf("%-48s VmRSS %7.1f MB   VmHWM %7.1f MB\n", when, StatusKb("VmRSS:") / 1024.0,
                StatusKb("VmHWM:") / 1024.0);
}

} // namespace

int main()
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("recorder-mem-" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        std::ofstream(dir / "SysSet.ini") << "[Switch]\nChA=1\nChB=1\nChC=1\n[SlaveAddress]\nChA=1\nChB=2\nChC=3\n"
                                             "[SampleStep]\nTime=0\n[SaveStep]\nTime=2\n[Mode]\nMode=1\n";
    }
    Report("before start-up");
    toolkit::VirtualEventLoop loop;
    QuietDialogs dialogs((dir / "mem.kqb").string());
    auto line = std::make_shared<serial::MemoryLine>();
    sim::BusConfig config;
    config.addresses = {1, 2, 3};
    config.fixed = true;
    sim::BusModel bus(config);
    line->OnWrite = [&](const std::vector<std::uint8_t>& block) {
        for (auto& reply : bus.HandleFrame(block, 0, 115200))
            line->arrive(reply.bytes);
    };
    recorder::RecorderApp app(recorder::RecorderEnvironment{
        loop, dialogs, [line] { return std::make_unique<serial::MemoryDevice>(line); },
        (dir / "SysSet.ini").string(), "", dir.string()});
    app.Start(false);
    app.form.Comm1.SetPortOpen(true);
    Report("after start-up (buffers allocated)");

    app.form.SeSkinSpeedButton1.click();
    app.form.SeSkinSpeedButton8.click();
    for (int hour = 0; app.form.RecordTimer.enabled() && hour < 100; ++hour) {
        loop.advance(3600 * 1000);
        line->writes.clear(); // the test line's own log of requests is not the recorder's
        line->writes.shrink_to_fit();
    }
    std::printf("  %d samples recorded\n", app.state.RecordControl.Count);
    Report("live recording full (900000 samples)");
    app.form.LoadRecordFile((dir / "mem.kqb").string());
    std::printf("  %d samples opened\n", app.state.OpenControl.LastIndex + 1);
    Report("and its 900-block file opened");
    app.form.FormClose();
    fs::remove_all(dir);
    return 0;
}
