// Times one port discovery on this machine: the port map's enumeration with the probe
// of every port it lists, and the whole search of the analyzer's start-up (settings
// read, list built, configured port opened). The window is blocked for that long,
// so the goal is well under 0.3 s.
//
// discovery_bench [RUNS] [PORT]   (default 20 runs, COM7 configured). Ports registered by a running instrument-sim
// and those of PA_PORT_MAP are included, as in the program.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analyzer/MainForm.h"
#include "serial/PortDiscovery.h"
#include "analyzer/options/AnalyzerSettings.h"
#include "settings/IniFile.h"
#include "analyzer/options/PortSelection.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double min, median, max;
};

Figures Summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.back()};
}

void Print(const char* what, const Figures& f)
{
    std::printf("%-40s min %8.2f ms  median %8.2f ms  max %8.2f ms\n", what, f.min, f.median, f.max);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    analyzer::AnalyzerState state;
    analyzer::TForm1 form(state, loop, dialogs);

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "pa-discovery-bench";
    std::filesystem::create_directories(dir);
    {
        settings::IniFile ini((dir / "SysSet.ini").string());
        ini.WriteInteger("CommPort", "Port", argc > 2 ? std::atoi(argv[2]) : 7);
    }
    analyzer::AnalyzerSettings options(form, {(dir / "SysSet.ini").string(), {}, (dir / "Language").string()},
                                       nullptr);
    std::string problems;
    if (!options.AddSystemPortOverrides(&problems))
        std::fprintf(stderr, "discovery_bench: %s\n", problems.c_str());

    std::vector<double> enumerate, full;
    std::size_t listed = 0, instrument = 0;
    for (int i = 0; i < runs; ++i) {
        form.Comm1.SetPortOpen(false); // as the search does before it probes
        auto t0 = Clock::now();
        const auto ports = options.Ports.Enumerate();
        form.Comm1.SetPathResolver(serial::MapResolver(options.Ports, ports));
        const auto found = serial::DiscoverPorts(
            ports, [&](int n) { return form.Comm1.ProbePort(*serial::ComPortFromNumber(n)); },
            analyzer::InstrumentPID);
        enumerate.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        listed = found.size();
        instrument = static_cast<std::size_t>(
            std::count_if(found.begin(), found.end(), [](const serial::FoundPort& p) { return p.instrument; }));

        t0 = Clock::now();
        analyzer::Search_Communication_Port(form, options.Frame_Options);
        // The 50 ms pause after the keep-alive is a wait of the protocol, not of the search.
        full.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::printf("ports listed: %zu (instrument: %zu), configured port %s, runs: %d\n", listed, instrument,
                form.Comm1.PortOpen() ? "found and opened" : "not found", runs);
    Print("enumerate and probe", Summarise(enumerate));
    Print("whole search (Search_Communication_Port)", Summarise(full));
    const Figures f = Summarise(full);
    std::printf("goal: under 300 ms -> %s\n", f.median < 300 ? "met" : "NOT met");
    std::filesystem::remove_all(dir);
    return 0;
}
