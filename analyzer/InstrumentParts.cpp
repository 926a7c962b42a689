/*
 * Builds the instrument settings frame and the calibration window on the form's records, port and
 * controls, then routes the dispatcher's replies to them. The frame is initialised first because
 * the calibration window is handed two of its buttons.
 */
#include "analyzer/InstrumentParts.h"

#include "analyzer/InstrumentWiring.h"
#include "analyzer/MainForm.h"
#include "analyzer/instrument/UnlockValue.h"
#include "settings/IniFile.h"

namespace analyzer {

InstrumentParts::InstrumentParts(TForm1 &form, settings::Locations files)
    : Frame_Instrument_Options({form.state().Instrument_SetData, form.state().dString, form.Link,
                                form.Comm1, form.loop(), form.dialogs(), form.sStatusBar1,
                                form.sComboBox3, form.sComboBox4}),
      Calibration({form.Form2, form.Link, form.Comm1, form.state().Sampling_Data, form.dialogs(),
                   [this] {
                       // Captures this and reads files_ only when called. files_ is initialised
                       // after Calibration, so this must not run while Calibration is being
                       // constructed.
                       return instrument::ReadUnlockValue(
                           settings::IniFile(files_.settingsFile, files_.settingsDefaults));
                   },
                   Frame_Instrument_Options.sButton3, Frame_Instrument_Options.sButton2,
                   form.SpeedButton(6), form.SpeedButton(4), form.SpeedButton(8)}),
      files_(std::move(files)) {
    // Wired last, once both parts exist, because the dispatcher's hooks refer to them.
    WireInstrumentReplies(form.Dispatcher, Frame_Instrument_Options, &Calibration);
}

} // namespace analyzer
