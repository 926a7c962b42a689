#pragma once

namespace analyzer {

class ReplyDispatcher;
namespace instrument {
class TFrame_Instrument_Options;
class TForm2;
} // namespace instrument

// Routes the replies meant for the instrument settings frame and the calibration
// window from the reply dispatcher to them.
void WireInstrumentReplies(ReplyDispatcher &dispatcher,
                           instrument::TFrame_Instrument_Options &frame,
                           instrument::TForm2 *calibration);

} // namespace analyzer
