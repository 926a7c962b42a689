#pragma once

namespace analyzer {

class AnalyzerSettings;
class InstrumentParts;

// Joins the instrument's side to the software settings: the language file captions the
// instrument settings frame and the calibration window, and when the instrument
// acknowledges a new slave address and rate, the software settings take them (baud
// item, address field) and run their save-and-update, so the program follows the
// instrument.
void ConnectInstrumentParts(AnalyzerSettings &options, InstrumentParts &parts);

} // namespace analyzer
