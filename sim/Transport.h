#pragma once
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include "sim/FaultInjector.h"
#include "sim/SlaveModel.h"

namespace sim {

struct TransportConfig {
    std::string link;
    FaultConfig faults;
    unsigned delayMs = 0;
    unsigned replyGapMs = 20;
    unsigned packetGapMs = 300;
    double unplugAfter = 0;
    double unplugFor = 2;
    double silenceSeconds = 0.03; // ends an unfinished request
    std::FILE* sentLog = nullptr;  // receives the data bytes of recording packets sent whole
};

// Runs a device model on a pseudo-terminal: cuts requests out of the line,
// paces the replies at the device's rate with a silence after each, streams
// what the device sends on its own, injects the configured faults and plays
// unplugging.
class Transport {
public:
    // onPort is told the terminal's path whenever the device (re)appears.
    Transport(SlaveModel& model, const TransportConfig& config, std::FILE* log,
              std::function<void(const std::string& path, bool again)> onPort);

    // Serves until `stop` becomes non-zero. Returns a process exit code.
    int Run(volatile std::sig_atomic_t& stop);

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    SlaveModel& model_;
    TransportConfig config_;
    std::FILE* log_;
    std::function<void(const std::string&, bool)> onPort_;
};

} // namespace sim
