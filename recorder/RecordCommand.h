#pragma once
#include <csignal>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "publish/CommandPublishing.h"
#include "serial/TComm.h"

namespace toolkit {
class EventLoop;
}

namespace recorder {

// modbus-recorder record --port PORT [--baud RATE] [--settings FILE] --out FILE.kqb
//                        [--samples N | --seconds S] [--stats]
//                        [--publish URL] [--publish-config FILE]
struct RecordOptions {
    std::string port;             // a COM number ("7", "COM7") or a device path
    std::optional<int> baud;      // the settings' rate when absent
    std::string settingsFile;     // the program's SysSet.ini when empty
    std::string out;              // the record file
    std::optional<long> samples;  // stop after this many samples
    std::optional<double> seconds; // stop after this long
    bool stats = false;            // print the link statistics at the end
    publish::PublishArguments publish; // publishing: off unless given
};

// Reads the command's arguments; false with a message when they do not parse.
bool ParseRecordOptions(const std::vector<std::string>& args, RecordOptions& options, std::string& error);

// Where the command runs: its loop, how it waits (real clock or a test's virtual one),
// its devices and files, and the flag a signal sets to stop it.
struct RecordEnvironment {
    toolkit::EventLoop& loop;
    std::function<void(int milliseconds)> wait;
    serial::TComm::DeviceFactory devices; // empty: real ports
    std::function<std::string(int)> paths; // port number to device path; empty: the port map
    std::string settingsFile;      // used when the options name none
    std::string settingsDefaults;
    std::string dataDir;           // Parameter.txt and Unit.txt
    volatile std::sig_atomic_t* stop = nullptr;
    bool terminal = false;         // progress as a bar (else plain lines)
};

// Polls and records with the window's own code: reads the channel settings, opens the
// port, samples continuously, starts the recording once every channel has answered and
// saves the file as the window does; on the sample or time limit, or when `stop` is set,
// it stops the recording, which saves every sample taken. 0 on success; 1 when the port
// cannot be opened, the slaves never answer, the link fails while recording or the file
// cannot be written; 2 for an existing output file or unusable settings.
int RunRecord(const RecordOptions& options, RecordEnvironment& env, std::ostream& out, std::ostream& err);

// The command as main() runs it: parses, then records on the real clock until done or
// interrupted (SIGINT, SIGTERM).
int RunRecordCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string RecordUsage();

} // namespace recorder
