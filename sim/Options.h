#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/FaultInjector.h"
#include "sim/InstrumentModel.h"

namespace sim {

struct SimOptions {
    bool help = false;
    bool version = false;
    std::string link;    // symbolic link to the pseudo-terminal
    std::string logPath; // "-" for standard error
    std::string sentLogPath; // data bytes of every recording packet sent whole
    unsigned registerAs = 0; // COM number to register as the instrument's USB port; 0: none
    bool bus = false;
    bool busFixed = false;
    std::vector<std::uint8_t> slaves; // bus addresses; default 1..12
    InstrumentConfig instrument;
    FaultConfig faults;
    unsigned delayMs = 0;       // before each reply
    unsigned replyGapMs = 20;   // silence after each reply
    unsigned packetGapMs = 300; // silence after each recording header or packet
    double unplugAfter = 0;     // seconds; 0: never
    double unplugFor = 2;       // seconds
    int tcpPort = -1;           // Modbus TCP on 127.0.0.1 (0: any free port); -1: none
    unsigned tcpCloseAfter = 0; // the n-th TCP request closes its connection instead (0: never)
};

// Parses the arguments after the program name. False with a message on error.
bool ParseOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);

// Parses "1-12", "1,3,5" or "2,4-6" into addresses 1..247.
bool ParseAddressList(const std::string& text, std::vector<std::uint8_t>& out);

std::string HelpText();

} // namespace sim
