#pragma once
#include <string>
#include <vector>

#include "protocol/InstrumentSettings.h"

namespace analyzer::instrument {

class TFrame_Instrument_Options;

// The fields of the instrument's measuring set-up as the settings command names them
// (the record's field names), printed one "Field=value" a line with their unit or
// meaning, and set through the settings frame's controls, so they pass the same checks.
struct SettingsField {
    const char *name;
    const char *help; // what the value is, for --help
};
const std::vector<SettingsField> &SettingsFields();

// "Field=value unit" lines of a settings block, in the record's order, up to Mode (the
// reserved bytes after it are never read from the instrument).
std::vector<std::string> SettingsLines(const protocol::Instrument_SetDataType &s);

// Puts `value` into the frame control of `field`: an edit takes the text as typed (the
// frame's save checks it), a list the index. False with a message when the field is
// unknown or not written to the instrument, or when the index is outside the list.
bool SetField(TFrame_Instrument_Options &frame, const std::string &field, const std::string &value,
              std::string &message);

} // namespace analyzer::instrument
