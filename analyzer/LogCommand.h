#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "analyzer/MeasureCommand.h"

namespace analyzer {

// power-analyzer log --port PORT [--baud RATE] [--address A] --interval SECONDS
//                    --out FILE.csv [--hours H] [--harmonics] [--stats]
//                    [--publish URL] [--publish-config FILE]
struct LogOptions {
    std::string port;
    int baud = 115200;
    int address = 1;
    int interval = 0;        // seconds, 1 to 3600
    std::string out;         // the log file (appended to when it exists)
    double hours = 0;        // 0: until Ctrl-C
    bool harmonics = false;  // also <out without .csv>.harmonics.csv
    bool stats = false;
    publish::PublishArguments publish; // publishing: off unless given
};

bool ParseLogOptions(const std::vector<std::string>& args, LogOptions& options, std::string& error);

// Where the log runs: the measure command's environment, the wall clock (seconds since
// 1970) the intervals are aligned to, and whether stderr is a terminal (a progress bar).
struct LogEnvironment : MeasureEnvironment {
    std::function<double()> unixNow;
    bool terminal = false;
};

// The harmonics file beside a log: "day.csv" -> "day.harmonics.csv".
std::string HarmonicsLogName(const std::string& out);

// Measures continuously with the window's scheduler, dispatcher and USB supervision
// (an unplugged instrument that comes back is measured again; the intervals it was away
// are written with count 0) and logs each interval into the file until the hours are up
// or a signal stops it; the interval in progress is then written as it stands. 0 on
// success; 1 when the port or the file cannot be opened or a line cannot be written.
int RunLog(const LogOptions& options, LogEnvironment& environment, std::ostream& out, std::ostream& err);

int RunLogCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string LogUsage();

} // namespace analyzer
