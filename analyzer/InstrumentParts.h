#pragma once
#include "analyzer/instrument/Calibrate.h"
#include "analyzer/instrument/Unit_Instrument_Options.h"
#include "settings/Locations.h"

namespace analyzer {

class TForm1;

// The instrument's side of the main window: the instrument settings frame of the
// Options page and the calibration window (in the form's Form2, created hidden), both
// on the form's port, records and status bar, with the replies meant for them routed
// from the form's dispatcher. The calibration unlock value is read from SysSet.ini at
// each unlock.
class InstrumentParts {
public:
    InstrumentParts(TForm1 &form, settings::Locations files);
    InstrumentParts(const InstrumentParts &) = delete;
    InstrumentParts &operator=(const InstrumentParts &) = delete;

    instrument::TFrame_Instrument_Options Frame_Instrument_Options;
    instrument::TForm2 Calibration;

private:
    settings::Locations files_;
};

} // namespace analyzer
