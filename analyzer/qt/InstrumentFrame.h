#pragma once

class QWidget;

namespace analyzer::instrument {
class TFrame_Instrument_Options;
}

namespace analyzer::qt {

// Fills the instrument settings frame's widget: transformers, sampling and calculation
// columns over the instrument communication group, the status line and the three
// buttons; every widget bound to the frame's headless controls, every edit's keys
// through the frame's key filter.
void BuildInstrumentFrame(QWidget *frame, instrument::TFrame_Instrument_Options &options);

} // namespace analyzer::qt
