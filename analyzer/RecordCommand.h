#pragma once
#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "serial/TComm.h"

namespace toolkit {
class EventLoop;
}

namespace analyzer {

// power-analyzer record --port PORT [--baud RATE] [--address A] [--points 8|16|32]
//                       [--seconds 5|10|30|60|120] [--vrange I] [--irange I] --out FILE.kqr3
struct RecordOptions {
    std::string port;
    int baud = 115200;
    int address = 1;
    int points = 16;
    int seconds = 10;
    // Range indices of the Record page's lists: 1000 V and the highest current range, so
    // a recording made without thinking about ranges does not clip.
    int vrange = 6;
    int irange = 7;
    std::string out;
};

// Reads the command's arguments; false with a message in `error` when they do not parse.
bool ParseRecordOptions(const std::vector<std::string>& args, RecordOptions& options, std::string& error);

// Where the command runs (see MeasureEnvironment): the loop, the wait, the devices and
// the port map, whether stderr is a terminal (a progress bar) or not (plain lines), and
// a flag that becomes non-zero when the user interrupts.
struct RecordEnvironment {
    toolkit::EventLoop& loop;
    std::function<void(int milliseconds)> wait;
    serial::TComm::DeviceFactory devices;
    serial::TComm::PathResolver paths;
    bool terminal = false;
    const volatile std::sig_atomic_t* interrupted = nullptr;
};

// Runs the window's recording transfer without a window and saves the record file.
// 0: the whole recording, or the part that arrived before an interruption, is saved;
// 1: the port cannot be opened, a damaged packet arrived, the instrument stayed silent
// for 10 s, or the file cannot be written. After a failure the samples that did arrive
// are saved as well (the file says how many), and the stop frame is sent.
int RunRecord(const RecordOptions& options, RecordEnvironment& environment, std::ostream& out,
              std::ostream& err);

// The command as main() runs it: parses, handles Ctrl-C, records on the real clock.
int RunRecordCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace analyzer
