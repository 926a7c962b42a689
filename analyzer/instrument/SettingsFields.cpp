/*
 * Lets the settings command print the instrument's measuring set-up and change it by field name.
 * SettingsFields lists every name with its help text, in the same order SettingsLines prints the
 * record. SetField looks up a name in kBindings and writes the value into the matching control of
 * the settings frame, so the frame's own save checks still decide what is sent. A name found in
 * SettingsFields but not in kBindings is known but refused.
 */
#include "analyzer/instrument/SettingsFields.h"

#include <functional>

#include "analyzer/instrument/InstrumentValues.h"
#include "analyzer/instrument/Unit_Instrument_Options.h"

namespace analyzer::instrument {

namespace {

using Frame = TFrame_Instrument_Options;

// An index outside the list prints as the bare number (Trigger 7 gives "7"). Trailing blanks are
// dropped, so the item "200V " prints as "4 (200V)".
std::string ListText(const std::vector<std::string> &items, int index) {
    if (index < 0 || index >= static_cast<int>(items.size()))
        return std::to_string(index);
    std::string item = items[static_cast<std::size_t>(index)];
    while (!item.empty() && item.back() == ' ')
        item.pop_back();
    return std::to_string(index) + " (" + item + ")";
}

// The frame control a settable field goes through.
struct Binding {
    const char *name;
    toolkit::Edit Frame::*edit;
    toolkit::ComboBox Frame::*list;
};
// FtSlopeSwitch and Mode are absent here, so SetField reports them as not written to the
// instrument.
constexpr Binding kBindings[] = {
    {"External_CT_Delay", &Frame::sEdit8, nullptr},
    {"CT", &Frame::sEdit9, nullptr},
    {"PT", &Frame::sEdit11, nullptr},
    {"CT_Phase_Compensate", nullptr, &Frame::sComboBox8},
    {"AutoSentTime", &Frame::sEdit3, nullptr},
    {"Trigger", nullptr, &Frame::sComboBox11},
    {"ThdArithmetic", nullptr, &Frame::sComboBox1},
    {"FT", nullptr, &Frame::sComboBox2},
    {"LockRangeSwitch", nullptr, &Frame::sComboBox10},
    {"LockRangeVolBand", nullptr, &Frame::sComboBox3},
    {"LockRangeAmpBand", nullptr, &Frame::sComboBox5},
    {"Wiring", nullptr, &Frame::sComboBox7},
    {"Crossover_Filter", &Frame::sEdit2, nullptr},
    {"StopTime", &Frame::sEdit1, nullptr},
};

} // namespace

// The vector is built once, on the first call, so the returned reference stays valid for the whole
// program.
const std::vector<SettingsField> &SettingsFields() {
    static const std::vector<SettingsField> fields = {
        {"External_CT_Delay", "CT phase shift in degrees, -30 to 30 (stored as a delay at 50 Hz)"},
        {"CT", "current transformer ratio, 0.001 to 10000"},
        {"PT", "voltage transformer ratio, 0.001 to 10000"},
        {"CT_Phase_Compensate", "phase-shift correction: 0 OFF, 1 ON"},
        {"AutoSentTime", "automatic send interval in 10 ms, 0 to 255"},
        {"Trigger", "0 DC, 1 voltage 0.5-500 Hz, 2 voltage 5-500 Hz, 3 current 0.5-500 Hz, 4 "
                    "current 5-500 Hz"},
        {"ThdArithmetic", "0 THD-F, 1 THD-R"},
        {"FT", "smoothing: 0 to 39 for lengths 1 to 40"},
        {"FtSlopeSwitch", "carried as read (not set here)"},
        {"LockRangeSwitch", "range mode: 0 Auto, 1 Manual"},
        {"LockRangeVolBand",
         "manual voltage range: 0 10V, 1 20V, 2 50V, 3 100V, 4 200V, 5 500V, 6 1000V"},
        {"LockRangeAmpBand", "manual current range step, 0 to 7"},
        {"Wiring", "0 1P2W, 1 3P3W, 2 3P4W, 3 3P3W(3PT3CT)"},
        {"Crossover_Filter", "crossover filter time in microseconds, 0 to 500"},
        {"StopTime", "integration stop time in seconds, 0 (no end) to 100000000"},
        {"Mode", "largest current range in amperes (read only)"},
    };
    return fields;
}

std::vector<std::string> SettingsLines(const protocol::Instrument_SetDataType &s) {
    // With Mode 0 the texts for a 20 A instrument are used, so the current band still gets a name:
    // band 3 prints as "3 (1.0A)".
    const auto ranges = CurrentRangeTexts(s.Mode != 0 ? s.Mode : 20);
    const std::vector<std::string> currents(ranges.begin(), ranges.end());
    return {
        "External_CT_Delay=" + FormatGeneral(DelayToPhase(s.External_CT_Delay), 7) + " deg",
        "CT=" + FormatGeneral(s.CT),
        "PT=" + FormatGeneral(s.PT),
        "CT_Phase_Compensate=" + ListText(Frame::kCompensationItems, s.CT_Phase_Compensate),
        "AutoSentTime=" + std::to_string(s.AutoSentTime) + " x10 ms",
        "Trigger=" + ListText(Frame::kTriggerItems, s.Trigger),
        "ThdArithmetic=" + ListText(Frame::kThdItems, s.ThdArithmetic),
        "FT=" + std::to_string(s.FT) + " (length " + std::to_string(s.FT + 1) + ")",
        "FtSlopeSwitch=" + std::to_string(s.FtSlopeSwitch),
        "LockRangeSwitch=" + ListText(Frame::kRangeModeItems, s.LockRangeSwitch),
        "LockRangeVolBand=" + ListText(Frame::kVoltageRangeItems, s.LockRangeVolBand),
        "LockRangeAmpBand=" + ListText(currents, s.LockRangeAmpBand),
        "Wiring=" + ListText(Frame::kWiringItems, s.Wiring),
        "Crossover_Filter=" + std::to_string(s.Crossover_Filter) + " us",
        "StopTime=" + std::to_string(s.StopTime) + " s",
        "Mode=" + std::to_string(s.Mode) + " A",
    };
}

bool SetField(TFrame_Instrument_Options &frame, const std::string &field, const std::string &value,
              std::string &message) {
    // The first binding whose name matches is used. The names are unique, so there is one match at
    // most.
    for (const Binding &b : kBindings) {
        if (field != b.name)
            continue;
        if (b.edit) {
            // The frame's save checks the edits, with its own messages.
            (frame.*b.edit).setText(value);
            return true;
        }
        toolkit::ComboBox &list = frame.*b.list;
        // The index is checked against the list's current items. For Wiring, "3" selects the last
        // of four items. "4", "-1" or "x" give the message "is not one of 0 to 3".
        const auto index = ParseWhole(value);
        const auto count = static_cast<std::int64_t>(list.items().size());
        if (!index || *index < 0 || *index >= count) {
            message = field + ": \"" + value + "\" is not one of 0 to " + std::to_string(count - 1);
            return false;
        }
        list.setItemIndex(static_cast<int>(*index));
        return true;
    }
    // This second pass separates a field that is known but read-only from an unknown name.
    for (const SettingsField &f : SettingsFields())
        if (field == f.name) {
            message = field + " is not written to the instrument";
            return false;
        }
    message = "unknown field \"" + field + "\" (see --help)";
    return false;
}

} // namespace analyzer::instrument
