/*
 * Sets the dispatcher's reply hooks so each reply type calls the matching handler of the settings
 * frame. The calibration phase reply goes to the calibration window, when one is given.
 */
#include "analyzer/InstrumentWiring.h"

#include "analyzer/acquisition/ReplyDispatcher.h"
#include "analyzer/instrument/Calibrate.h"
#include "analyzer/instrument/Unit_Instrument_Options.h"

namespace analyzer {

void WireInstrumentReplies(ReplyDispatcher &dispatcher,
                           instrument::TFrame_Instrument_Options &frame,
                           instrument::TForm2 *calibration) {
    // The hooks keep the frame by reference and the calibration window by pointer, so both must
    // outlive the dispatcher's use of the hooks.
    dispatcher.Decode_Set_Data = [&frame] { frame.Decode_Set_Data(); };
    dispatcher.SlaveScanAnswered = [&frame](const std::string &baud, const std::string &address) {
        frame.SlaveScanAnswered(baud, address);
    };
    dispatcher.ResponseSpeedRead = [&frame](int index) { frame.ResponseSpeedRead(index); };
    dispatcher.SettingsWriteAcknowledged = [&frame](const std::string &text) {
        frame.SettingsWriteAcknowledged(text);
    };
    dispatcher.SlaveSettingsAcknowledged = [&frame] { frame.SlaveSettingsAcknowledged(); };
    // A null calibration window leaves CalibrationPhaseRead as it was.
    if (calibration)
        dispatcher.CalibrationPhaseRead = [calibration](float seconds) {
            calibration->CalibrationPhaseRead(seconds);
        };
}

} // namespace analyzer
