/*
 * Hands the instrument frame's and calibration window's controls to the language loader by name,
 * and makes the frame's slave-settings callback drive the software settings frame.
 */
#include "analyzer/options/InstrumentOptionsLink.h"

#include "analyzer/InstrumentParts.h"
#include "analyzer/options/AnalyzerSettings.h"

namespace analyzer {

void ConnectInstrumentParts(AnalyzerSettings &options, InstrumentParts &parts) {
    auto &frame = parts.Frame_Instrument_Options;
    for (toolkit::Control *c : frame.CaptionedControls())
        options.Language.Attach(c->name(), *c);
    for (toolkit::Control *c : parts.Calibration.CaptionedControls())
        options.Language.Attach(c->name(), *c);
    // Captures options by reference, so options must outlive the instrument frame.
    frame.AdoptSlaveSettings = [&options](int baudItem, const std::string &address) {
        TFrame_Options &software = options.Frame_Options;
        software.sComboBox1.setItemIndex(baudItem);
        software.sEdit1.setText(address);
        software.sButton2Click();
    };
}

} // namespace analyzer
