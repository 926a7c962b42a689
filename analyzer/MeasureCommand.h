#pragma once
#include <csignal>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "publish/CommandPublishing.h"
#include "serial/TComm.h"

namespace toolkit {
class EventLoop;
}

namespace analyzer {

// power-analyzer measure --port PORT [--baud RATE] [--address A] [--count N] [--seconds S]
//                        [--out PATH] [--stats] [--publish URL] [--publish-config FILE]
struct MeasureOptions {
    std::string port;       // a COM number ("7" or "COM7") or a device path
    int baud = 115200;
    int address = 1;
    int count = 1;          // measurement blocks to take (without --count but with
                            // --seconds: no limit)
    int seconds = 0;        // measure continuously for this long; 0: until count is reached
    std::string out = "measurement-{n}.kqm3";  // {n}: the measurement number from 1
    bool stats = false;     // print the link statistics at the end
    publish::PublishArguments publish; // publishing: off unless given
};

// Reads the command's arguments; false with a message in `error` when they do not parse.
bool ParseMeasureOptions(const std::vector<std::string>& args, MeasureOptions& options,
                         std::string& error);

// Where the command runs: its event loop, how time moves on (the real clock, or a test's
// virtual one), the serial devices it opens and how port numbers become device paths.
struct MeasureEnvironment {
    toolkit::EventLoop& loop;
    std::function<void(int milliseconds)> wait;
    serial::TComm::DeviceFactory devices;  // empty: real ports
    serial::TComm::PathResolver paths;     // empty: the port map
    volatile std::sig_atomic_t* stop = nullptr; // set by a signal: stop and keep what was taken
};

// Takes `count` measurement blocks (or measures for `seconds`) with the window's own
// scheduler and dispatcher, writes each as a measurement file and prints one line per
// measurement; with `stats`, the link statistics follow. On the instrument's USB port
// the window's USB supervision runs too, so a device that is unplugged and comes back is
// opened again. 0 on success (also when stopped by a signal); 1 when the port cannot be
// opened, no block is accepted within 10 s, or a file cannot be written.
int RunMeasure(const MeasureOptions& options, MeasureEnvironment& environment, std::ostream& out,
               std::ostream& err);

// The command as main() runs it: parses, then measures on the real clock.
int RunMeasureCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string MeasureUsage();

// The file name of measurement n: every "{n}" in the pattern becomes n.
std::string MeasurementFileName(const std::string& pattern, int n);

} // namespace analyzer
