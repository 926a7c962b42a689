/*
 * The instrument settings frame. It turns the instrument's settings record
 * (links_.Instrument_SetData) into controls and back, and it finds and re-addresses the instrument
 * on the serial line. Decode_Set_Data fills the controls from the record. sButton2Click runs
 * Get_Set_Data, which validates every field and fills the record only when all of them pass, then
 * sends the record's leading bytes as one block. The slave scan broadcasts at 19200 and, through
 * Timer1, once more at 115200 unless SlaveScanAnswered stops it first. The address change writes
 * at 19200 and, through Timer2, again at 115200, with newAddress_ and newBaudIndex_ carrying the
 * values between the two writes.
 */
#include "analyzer/instrument/Unit_Instrument_Options.h"

#include <algorithm>
#include <cstring>

#include "protocol/Frames.h"
#include "serial/TComm.h"
#include "toolkit/Dialogs.h"
#include "toolkit/EventLoop.h"

namespace analyzer::instrument {

namespace {

// Timer1's interval: how long the scan waits at 19200 before it retries at 115200.
constexpr int kScanRetryMs = 250;
// Timer2's interval: the wait before the address write is repeated at 115200.
constexpr int kSecondWriteMs = 200;
// The pause between a broadcast write and switching the port to the instrument's new rate.
constexpr int kAfterWriteMs = 8;
// Address 0 is used for broadcasts: the slave scan and the slave register writes.
constexpr std::uint8_t kBroadcast = 0;

// Software settings baud items for 19.2 and 115.2 kbps.
constexpr int kBaudItem19200 = 3;
// Item indexes in the software settings' baud list, handed to AdoptSlaveSettings. The frame's own
// baud list has only two items: 0 for 19.2 and 1 for 115.2.
constexpr int kBaudItem115200 = 7;

std::string Trim(const std::string &text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The item index truncated to a byte. A negative index wraps, so -1 becomes 255.
std::uint8_t Index(const toolkit::ComboBox &box) {
    return static_cast<std::uint8_t>(box.itemIndex());
}

// Any rate other than 115200 selects 19200.
serial::TBaudRate RateOf(int bitsPerSecond) {
    return bitsPerSecond == 115200 ? serial::TBaudRate::br115200 : serial::TBaudRate::br19200;
}

} // namespace

const std::vector<std::string> TFrame_Instrument_Options::kTriggerItems = {
    "DC", "Voltage 0.5 - 500Hz", "Voltage 5 - 500Hz", "Current 0.5 - 500Hz", "Current 5 - 500Hz"};
const std::vector<std::string> TFrame_Instrument_Options::kThdItems = {"THD-F", "THD-R"};
const std::vector<std::string> TFrame_Instrument_Options::kRangeModeItems = {"Auto", "Manual"};
const std::vector<std::string> TFrame_Instrument_Options::kVoltageRangeItems = {
    "10V", "20V", "50V", "100V", "200V ", "500V", "1000V"};
const std::vector<std::string> TFrame_Instrument_Options::kWiringItems = {"1P2W", "3P3W", "3P4W",
                                                                          "3P3W(3PT3CT)"};
const std::vector<std::string> TFrame_Instrument_Options::kCompensationItems = {"OFF", "ON"};
const std::vector<std::string> TFrame_Instrument_Options::kBaudItems = {"19.2 Kbps", "115.2 Kbps"};
const std::vector<std::string> TFrame_Instrument_Options::kSpeedItems = {"0.5S", "0.25S", "0.125S"};

// Both timers start disabled. limits_ gives each numeric edit its kind and range. sEdit10 is left
// out and falls to LimitsOf's default range for a slave address.
TFrame_Instrument_Options::TFrame_Instrument_Options(const InstrumentFrameLinks &links)
    : Timer1(links.loop, kScanRetryMs, false), Timer2(links.loop, kSecondWriteMs, false),
      links_(links), limits_{{{&sEdit8, {SignedDecimal, -30, 30}},
                              {&sEdit5, {SignedDecimal, -30, 30}},
                              {&sEdit9, {UnsignedDecimal, 0.001, 10000}},
                              {&sEdit11, {SignedDecimal, 0.001, 10000}},
                              {&sEdit2, {UnsignedInteger, 0, 500}},
                              {&sEdit1, {UnsignedInteger, 0, 100000000}},
                              {&sEdit3, {UnsignedInteger, 0, 255}}}} {
    sComboBox11.setItems(kTriggerItems);
    sComboBox1.setItems(kThdItems);
    std::vector<std::string> smoothing;
    // Smoothing items "1" to "40". The item index is the stored FT, so FT 4 selects length 5.
    for (int n = 1; n <= 40; ++n)
        smoothing.push_back(std::to_string(n));
    sComboBox2.setItems(smoothing);
    sComboBox10.setItems(kRangeModeItems);
    sComboBox3.setItems(kVoltageRangeItems);
    // The current range list starts as a copy of the main window's list. SetRangeTexts keeps the
    // two the same afterwards.
    sComboBox5.setItems(links.RecordCurrentRange.items());
    sComboBox7.setItems(kWiringItems);
    sComboBox8.setItems(kCompensationItems);
    sComboBox4.setItems(kBaudItems);
    // The address change defaults to 115.2 kbps, and the response speed to 0.5 s.
    sComboBox4.setItemIndex(1);
    sComboBox6.setItems(kSpeedItems);
    sComboBox6.setItemIndex(0);
    sEdit5.setText("50");
    sEdit3.setText("0");
    sEdit10.setText("1");
    sLabel15.setCaption("uS ");
    sLabel17.setCaption("自动发送返回时间： ");
    sLabel18.setCaption("x10mS ");
    // The response speed list and its two buttons are hidden, though their handlers are still
    // connected.
    toolkit::Control *hidden[] = {&sComboBox6, &sButton5, &sButton4};
    for (toolkit::Control *c : hidden)
        c->setVisible(false);

    sButton1.OnClick = [this] { sButton1Click(); };
    sButton2.OnClick = [this] { sButton2Click(); };
    sButton3.OnClick = [this] { sButton3Click(); };
    sButton4.OnClick = [this] { sButton4Click(); };
    sButton5.OnClick = [this] { sButton5Click(); };
    sButton9.OnClick = [this] { sButton9Click(); };
    sButton10.OnClick = [this] { sButton10Click(); };
    sComboBox10.OnChange = [this] { RangeModeChange(); };
    sComboBox7.OnChange = [this] { RangeModeChange(); };
    Timer1.OnTimer = [this] { Timer1Timer(); };
    Timer2.OnTimer = [this] { Timer2Timer(); };
    for (auto &e : limits_)
        e.edit->OnKeyPress = [this, edit = e.edit](char32_t &key) { KeyPress(*edit, key); };
    sEdit10.OnKeyPress = [this](char32_t &key) { KeyPress(sEdit10, key); };

    // The form starts with the defaults in its controls.
    sButton3Click();
    // Clears the status caption that sButton3Click has just set to D(0), so the frame opens
    // without a message.
    sLabel42.setCaption({});
}

std::vector<toolkit::Control *> TFrame_Instrument_Options::CaptionedControls() {
    return {&sLabel2,  &sLabel25, &sLabel8,  &sLabel26, &sLabel30, &sLabel6,  &sLabel22, &sLabel5,
            &sLabel19, &sLabel20, &sLabel21, &sLabel23, &sLabel24, &sLabel10, &sLabel7,  &sLabel9,
            &sLabel4,  &sLabel16, &sLabel11, &sLabel14, &sLabel12, &sLabel13, &sButton9, &sButton10,
            &sLabel1,  &sLabel3,  &sLabel42, &sButton3, &sButton1, &sButton2, &sLabel17};
}

// A linear search of limits_. Any edit not listed gets 1 to 255 as an unsigned integer, which is
// how sEdit10, the slave address, gets its range.
const InputLimits &TFrame_Instrument_Options::LimitsOf(const toolkit::Edit &edit) const {
    static constexpr InputLimits kSlaveAddress{UnsignedInteger, 1, 255};
    for (const auto &e : limits_)
        if (e.edit == &edit)
            return e.limits;
    return kSlaveAddress;
}

void TFrame_Instrument_Options::KeyPress(toolkit::Edit &edit, char32_t &Key) {
    // What the original did in each edit's key-down handler: the limits of the edit typed into.
    const InputLimits &limits = LimitsOf(edit);
    // The members keep the limits of the last edit typed into; they are not reset afterwards.
    InputType = limits.InputType;
    InputMin = limits.InputMin;
    InputMax = limits.InputMax;
    instrument::KeyPress(edit, {InputType, InputMin, InputMax}, Key);
}

// Gives the frame's current range list and the main window's the same items and the same
// selection. Setting the index after setItems selects it within the new items.
void TFrame_Instrument_Options::SetRangeTexts(const std::vector<std::string> &texts, int index) {
    sComboBox5.setItems(texts);
    sComboBox5.setItemIndex(index);
    links_.RecordCurrentRange.setItems(texts);
    links_.RecordCurrentRange.setItemIndex(index);
}

// Fills every control from the settings record. Combo indexes come straight from the record's
// bytes. Afterwards RangeModeChange shows or hides the manual range controls, and the status shows
// D(5).
void TFrame_Instrument_Options::Decode_Set_Data() {
    const auto &d = links_.Instrument_SetData;
    // The phase shift is shown with the digits its single holds: at 15 digits a stored
    // 30 degrees reads 30.0000007264316, which the save would then refuse as above 30.
    sEdit8.setText(FormatGeneral(DelayToPhase(d.External_CT_Delay), 7));
    sEdit9.setText(FormatGeneral(d.CT));
    sEdit11.setText(FormatGeneral(d.PT));

    sComboBox1.setItemIndex(d.ThdArithmetic);
    sComboBox2.setItemIndex(d.FT);
    sComboBox11.setItemIndex(d.Trigger);
    sComboBox7.setItemIndex(d.Wiring);
    sComboBox10.setItemIndex(d.LockRangeSwitch);
    sComboBox3.setItemIndex(d.LockRangeVolBand);
    sComboBox5.setItemIndex(d.LockRangeAmpBand);
    sComboBox8.setItemIndex(d.CT_Phase_Compensate);

    sEdit1.setText(std::to_string(d.StopTime));
    sEdit2.setText(std::to_string(d.Crossover_Filter));
    sEdit3.setText(std::to_string(d.AutoSentTime));

    // The main window's voltage range selection follows the manual voltage band.
    links_.RecordVoltageRange.setItemIndex(d.LockRangeVolBand);
    // With Mode 0 the current range texts stay as they are. Mode 20, for example, replaces both
    // lists with 0.1A ... 20.0A and selects LockRangeAmpBand again within them.
    if (d.Mode != 0) {
        const auto texts = CurrentRangeTexts(d.Mode);
        SetRangeTexts({texts.begin(), texts.end()}, d.LockRangeAmpBand);
    }
    RangeModeChange();
    sLabel42.setCaption(D(5));
    links_.sStatusBar1.setPanelText(0, D(5));
}

void TFrame_Instrument_Options::FieldMessage(const toolkit::Label &caption,
                                             const toolkit::Edit &edit, const InputLimits &limits) {
    // For the automatic send edit holding 300, the message reads `<caption>: "300"  (0 ... 255)`,
    // with the caption and text trimmed.
    links_.dialogs.information(Trim(caption.caption()) + ": \"" + Trim(edit.text()) + "\"  (" +
                               FormatGeneral(limits.InputMin) + " ... " +
                               FormatGeneral(limits.InputMax) + ")");
}

// Checks in three stages: empty or "0" texts with their D messages, then the phase range, then
// syntax and range through FitsLimits for each field not yet flagged, so a field gets one message
// at most. The record is written only when all of this passes. On false it is left unchanged.
bool TFrame_Instrument_Options::Get_Set_Data() {
    bool ok = true;
    auto required = [&](bool failed, int text) {
        if (failed) {
            links_.dialogs.information(D(text));
            ok = false;
        }
        return failed;
    };
    const std::string phase = Trim(sEdit8.text()), ct = Trim(sEdit9.text()),
                      pt = Trim(sEdit11.text());
    const std::string autoSend = Trim(sEdit3.text()), crossover = Trim(sEdit2.text()),
                      stop = Trim(sEdit1.text());
    bool bad[7] = {};
    bad[0] = required(phase.empty(), 6);
    bad[1] = required(ct.empty(), 7);
    // Only the exact text "0" is caught here. "0.0" passes this check but fails FitsLimits, whose
    // minimum is 0.001.
    bad[1] |= required(ct == "0", 7);
    bad[2] = required(pt == "0", 8);
    bad[2] |= required(pt.empty(), 8);
    bad[3] = required(autoSend.empty(), 32);
    bad[4] = required(crossover.empty(), 9);
    bad[5] = required(stop.empty(), 10);

    // A phase that does not parse leaves d empty. It is reported by the FitsLimits loop below, not
    // here.
    const std::optional<double> d = ParseDecimal(phase);
    if (d && *d > 30) {
        links_.dialogs.information(kPhaseAbove);
        ok = false;
        bad[0] = true;
    } else if (d && *d < -30) {
        links_.dialogs.information(kPhaseBelow);
        ok = false;
        bad[0] = true;
    }

    // Every value must fit its field: a text that is not a number (pasted in, where the
    // key filter does not look) or outside the edit's range would otherwise be sent
    // cut to the field's width, such as an automatic send time of 300 as 44.
    struct Field {
        const toolkit::Label &caption;
        toolkit::Edit &edit;
    };
    const Field fields[6] = {{sLabel25, sEdit8}, {sLabel26, sEdit9}, {sLabel30, sEdit11},
                             {sLabel17, sEdit3}, {sLabel5, sEdit2},  {sLabel4, sEdit1}};
    for (int i = 0; i < 6; ++i) {
        const InputLimits &limits = LimitsOf(fields[i].edit);
        // Fields already flagged are skipped, so they are not reported twice.
        if (bad[i] || FitsLimits(fields[i].edit.text(), limits))
            continue;
        fields[i].edit.setFontColor(toolkit::kRejectedTextColor);
        FieldMessage(fields[i].caption, fields[i].edit, limits);
        ok = false;
    }
    if (!ok)
        return false;

    // Reached only when every field passed FitsLimits, so each ParseDecimal and ParseWhole below
    // has a value to dereference.
    auto &s = links_.Instrument_SetData;
    s.External_CT_Delay = PhaseToDelay(*d);
    s.CT = static_cast<float>(*ParseDecimal(ct));
    s.PT = static_cast<float>(*ParseDecimal(pt));
    s.Trigger = Index(sComboBox11);
    s.Wiring = Index(sComboBox7);
    s.LockRangeSwitch = Index(sComboBox10);
    s.LockRangeVolBand = Index(sComboBox3);
    s.LockRangeAmpBand = Index(sComboBox5);
    s.ThdArithmetic = Index(sComboBox1);
    s.FT = Index(sComboBox2);
    s.CT_Phase_Compensate = Index(sComboBox8);
    // The ranges keep every cast whole: at most 500 for uint16, 100000000 for uint32 and 255 for
    // uint8.
    s.Crossover_Filter = static_cast<std::uint16_t>(*ParseWhole(crossover));
    s.StopTime = static_cast<std::uint32_t>(*ParseWhole(stop));
    s.AutoSentTime = static_cast<std::uint8_t>(*ParseWhole(autoSend));
    return true;
}

// Only sends the read request and sets the status. The controls change when Decode_Set_Data runs
// on the record.
void TFrame_Instrument_Options::sButton1Click() {
    links_.Link.ReadInstrumentCommand(links_.Link.InstrumentAddress, protocol::reg::Settings,
                                      protocol::reg::SettingsCount);
    links_.sStatusBar1.setPanelText(0, D(1));
}

// The memcpy takes the first kSettingsWriteBytes of the record as stored in memory, so the
// record's layout is what the instrument receives.
void TFrame_Instrument_Options::sButton2Click() {
    if (!Get_Set_Data())
        return;
    sLabel42.setCaption(D(3));
    links_.sStatusBar1.setPanelText(0, D(4));
    std::uint8_t bytes[protocol::kSettingsWriteBytes];
    std::memcpy(bytes, &links_.Instrument_SetData, sizeof bytes);
    links_.Link.WriteInstrumentBlockByte(links_.Link.InstrumentAddress, protocol::reg::Settings,
                                         bytes, sizeof bytes);
}

// Defaults. sEdit3 (automatic send time) and sEdit10 (slave address) are not reset.
// Crossover_Filter gets 255, inside its 0 to 500 range.
void TFrame_Instrument_Options::sButton3Click() {
    sEdit8.setText("0");
    sEdit9.setText("1");
    sEdit11.setText("1");
    sComboBox1.setItemIndex(0);
    sComboBox2.setItemIndex(4);
    sComboBox11.setItemIndex(2);
    sComboBox7.setItemIndex(2);
    sComboBox10.setItemIndex(0);
    sComboBox3.setItemIndex(3);
    sComboBox5.setItemIndex(3);
    sComboBox8.setItemIndex(1);
    sEdit1.setText("0");
    sEdit2.setText("255");
    sLabel42.setCaption(D(0));
    RangeModeChange();
}

// Sends the selected speed index followed by a zero byte. Nothing is sent when no speed is
// selected.
void TFrame_Instrument_Options::sButton4Click() {
    if (sComboBox6.itemIndex() < 0)
        return;
    const std::uint8_t bytes[2] = {Index(sComboBox6), 0};
    links_.Link.WriteInstrumentBlockByte(links_.Link.InstrumentAddress,
                                         protocol::reg::ResponseSpeed, bytes, 2);
}

void TFrame_Instrument_Options::sButton5Click() {
    links_.Link.ReadInstrumentCommand(links_.Link.InstrumentAddress, protocol::reg::ResponseSpeed,
                                      1);
}

// Index 0 (Auto) hides the manual range controls. Any other index, -1 included, shows them. The
// wiring list's change handler runs the same rule.
void TFrame_Instrument_Options::RangeModeChange() {
    const bool manual = sComboBox10.itemIndex() != 0;
    toolkit::Control *controls[] = {&sLabel21, &sLabel23, &sComboBox3, &sComboBox5};
    for (toolkit::Control *c : controls)
        c->setVisible(manual);
}

// Starts the scan at 19200. Unless SlaveScanAnswered disables Timer1 first, Timer1Timer repeats
// the scan at 115200.
void TFrame_Instrument_Options::sButton10Click() {
    links_.Comm1.SetBaudRate(serial::TBaudRate::br19200);
    links_.Link.ReadInstrumentCommand(kBroadcast, protocol::reg::SlaveScan, 1);
    Timer1.setEnabled(true);
    sLabel1.setCaption(D(2));
    sLabel3.setCaption({});
}

void TFrame_Instrument_Options::Timer1Timer() {
    // Disabled first, so the retry at 115200 happens only once.
    Timer1.setEnabled(false);
    links_.Comm1.SetBaudRate(serial::TBaudRate::br115200);
    links_.Link.ReadInstrumentCommand(kBroadcast, protocol::reg::SlaveScan, 1);
}

void TFrame_Instrument_Options::SlaveScanAnswered(const std::string &baudLabel,
                                                  const std::string &addressLabel) {
    sLabel1.setCaption(baudLabel);
    sLabel3.setCaption(addressLabel);
    Timer1.setEnabled(false);
}

void TFrame_Instrument_Options::ResponseSpeedRead(int index) {
    sComboBox6.setItemIndex(index);
}

void TFrame_Instrument_Options::SettingsWriteAcknowledged(const std::string &text) {
    sLabel42.setCaption(text);
}

// Switches the port to `rate` and broadcasts the new address and baud index. After the pause, the
// port moves to the rate the instrument was just given: newBaudIndex_ 1 leaves it at 115200, and 0
// at 19200.
void TFrame_Instrument_Options::WriteSlaveRegister(int rate) {
    links_.Comm1.SetBaudRate(RateOf(rate));
    const std::uint8_t bytes[2] = {newAddress_, newBaudIndex_};
    links_.Link.WriteInstrumentBlockByte(kBroadcast, protocol::reg::SlaveScan, bytes, 2);
    links_.loop.pause(kAfterWriteMs);
    links_.Comm1.SetBaudRate(newBaudIndex_ == 1 ? serial::TBaudRate::br115200
                                                : serial::TBaudRate::br19200);
}

void TFrame_Instrument_Options::sButton9Click() {
    const std::string text = Trim(sEdit10.text());
    if (text.empty())
        return;
    const std::optional<std::int64_t> a = ParseWhole(text);
    // An address of 0 is ignored without a message.
    if (a && *a == 0)
        return;
    // An address the field's filter would not have let through (pasted) goes nowhere:
    // 300 would reach the instrument as 44.
    if (!a || *a < 1 || *a > 255) {
        sEdit10.setFontColor(toolkit::kRejectedTextColor);
        links_.dialogs.information(D(31));
        return;
    }
    newAddress_ = static_cast<std::uint8_t>(*a);
    // Any index other than 1, including none, sends baud index 0 (19.2).
    newBaudIndex_ = sComboBox4.itemIndex() == 1 ? 1 : 0;
    // The same write goes out now at 19200 and again at 115200 when Timer2 fires, once for each
    // rate in the list.
    WriteSlaveRegister(19200);
    Timer2.setEnabled(true);
}

void TFrame_Instrument_Options::Timer2Timer() {
    Timer2.setEnabled(false);
    // No write when newAddress_ is 0, a value sButton9Click never stores.
    if (newAddress_ == 0)
        return;
    WriteSlaveRegister(115200);
}

// Disabling Timer2 keeps the 115200 repeat from being sent once the change is confirmed.
// AdoptSlaveSettings, when set, receives software baud item 7 or 3 and the address as typed.
void TFrame_Instrument_Options::SlaveSettingsAcknowledged() {
    Timer2.setEnabled(false);
    if (AdoptSlaveSettings)
        AdoptSlaveSettings(sComboBox4.itemIndex() == 1 ? kBaudItem115200 : kBaudItem19200,
                           Trim(sEdit10.text()));
    sLabel1.setCaption({});
    sLabel3.setCaption({});
}

} // namespace analyzer::instrument
