#pragma once
#include "analyzer/AnalyzerState.h"
#include "protocol/Frames.h"
#include "serial/LinkStatistics.h"
#include "serial/TComm.h"
#include "toolkit/Dialogs.h"
#include "toolkit/EventLoop.h"

namespace analyzer {

// What every acquisition unit works with besides the controls it drives: the program's
// records, the serial port of the instrument link with its frame builders and receive
// buffer, the event loop (pauses and the clock) and the message boxes. Each unit also
// takes a small struct of exactly the controls and timers of the window it drives, so it
// reads and tests apart from the main window.
struct InstrumentLink {
    AnalyzerState& state;
    serial::TComm& Comm1;
    protocol::Communication& Link;
    toolkit::EventLoop& loop;
    toolkit::Dialogs& dialogs;
    serial::LinkStatistics& statistics;
};

} // namespace analyzer
