/*
 * Runs port discovery and manual port switching against the shared analyzer state.
 * Search_Communication_Port holds CommOpenEN at 0 while it works and sets it to 1 at the end.
 * ApplyChosenPort and the frame's handlers act only once it is 1, so a port picked before the
 * first search is ignored. Both functions write CommPortNumber and CommPortType.
 */
#include "analyzer/options/PortSelection.h"

#include "analyzer/MainForm.h"
#include "serial/PortDiscovery.h"
#include "settings/IniFile.h"
#include "analyzer/options/Unit_Options.h"

namespace analyzer {

namespace {

constexpr int kSettingsRequested = 1;
constexpr int kSearching = 21;
constexpr int kUsbMarker = 22;
constexpr int kNotFound1 = 23, kNotFound2 = 24, kNotFound3 = 25, kNotFound4 = 26;
constexpr int kNotFoundStatus = 27;
constexpr int kPortOpened = 28;

// Single and continuous measurement, start and stop recording.
constexpr int kMeasureButtons[] = {6, 4};
constexpr int kRecordButtons[] = {10, 24};

std::string NotFoundMessage(const analyzer::AnalyzerState& s)
{
    // Builds the not-found text: the first line padded by seven blanks, then three lines indented
    // by fifteen, separated by carriage returns.
    const std::string indent(15, ' ');
    return std::string(7, ' ') + s.dString[kNotFound1] + "\r\r" + indent + s.dString[kNotFound2] + "\r" + indent +
           s.dString[kNotFound3] + "\r" + indent + s.dString[kNotFound4] + std::string(7, ' ');
}

} // namespace

void Search_Communication_Port(TForm1& form, TFrame_Options& frame)
{
    auto& s = form.state();
    auto& comm = form.Comm1;
    s.UsbResetcount = 0;
    // CommOpenEN stays 0 until the end, so list changes made meanwhile do not switch ports through
    // the frame's handlers.
    s.CommOpenEN = 0;
    form.sStatusBar1.setPanelText(0, s.dString[kSearching]);

    {
        const settings::IniFile ini = frame.OpenSettings();
        const std::int32_t baud = ini.ReadInteger("CommBaudrate", "Baudrate", 2);
        const std::int32_t port = ini.ReadInteger("CommPort", "Port", 2);
        const std::int32_t address = ini.ReadInteger("CommAddress", "Address", 1);
        frame.sComboBox1.setItemIndex(baud);
        // The command-line rate wins. Otherwise the stored index is mapped, and when neither
        // yields a rate the port keeps its current one.
        if (const auto rate = frame.CommandLinePort.rate ? frame.CommandLinePort.rate : serial::BaudRateOfIndex(baud))
            comm.SetBaudRate(*rate);
        // A number outside 1 to 255 matches no port (rather than a wrapped-around one).
        const int number = frame.CommandLinePort.number.value_or(port);
        s.CommPortNumber = static_cast<std::uint8_t>(number >= 1 && number <= 255 ? number : 0);
        frame.sEdit1.setText(std::to_string(address));
        // An address outside 1 to 255 still appears in the field, but the previous
        // InstrumentAddress is kept.
        if (address >= 1 && address <= 255)
            s.InstrumentAddress = static_cast<std::uint8_t>(address);
        form.Link.InstrumentAddress = s.InstrumentAddress;
    }

    // selected is the configured port's index in items, negative when that port is absent.
    const serial::PortSearchResult search = serial::SearchPorts(
        comm, frame.Ports(), InstrumentPID, s.CommPortNumber, s.dString[kUsbMarker]);
    frame.sRadioGroup1.clear();
    s.CommPortType = search.selectedIsDevice ? kInstrumentUsbPort : kOtherPort;
    const int selected = search.selected;
    frame.sRadioGroup1.setItems(search.items);
    frame.sRadioGroup1.setItemIndex(selected);

    if (selected < 0) {
        form.dialogs().information(NotFoundMessage(s));
        for (int n : kMeasureButtons)
            form.SpeedButton(n).setEnabled(false);
        form.sStatusBar1.setPanelText(0, s.dString[kNotFoundStatus]);
    } else {
        serial::SetCommPort(comm, s.CommPortNumber);
        if (!comm.PortOpen())
            comm.SetPortOpen(true);
        comm.SetDTRStatus(true);
        comm.SetRTSStatus(true);
        form.sStatusBar1.setPanelText(0, s.dString[kPortOpened]);
        for (int n : kMeasureButtons)
            form.SpeedButton(n).setEnabled(true);
        for (int n : kRecordButtons)
            form.SpeedButton(n).setEnabled(true);
        // The instrument's own USB port offers three sampling rates with 1600bps selected; any
        // other port offers only 400bps.
        if (s.CommPortType == kInstrumentUsbPort) {
            form.Link.ReadInstrumentCommand(s.InstrumentAddress, protocol::reg::KeepAlive, 2);
            form.loop().pause(50);
            form.sComboBox1.setItems({"400bps", "800bps", "1600bps"});
            form.sComboBox1.setItemIndex(2);
        } else {
            form.sComboBox1.setItems({"400bps"});
            form.sComboBox1.setItemIndex(0);
        }
        form.Link.ReadInstrumentCommand(s.InstrumentAddress, protocol::reg::Settings, protocol::reg::SettingsCount);
        form.sStatusBar1.setPanelText(0, s.dString[kSettingsRequested]);
    }
    // Set on both paths, so the frame's handlers become active even when no port was found.
    s.CommOpenEN = 1;
}

void ApplyChosenPort(TForm1& form, TFrame_Options& frame, settings::IniFile& ini)
{
    auto& s = form.state();
    if (s.CommOpenEN != 1 || frame.sRadioGroup1.itemIndex() < 0)
        return;
    const std::string item = frame.sRadioGroup1.text();
    // An item whose text yields no port number of 1 or more is ignored, leaving the current port
    // open and the settings file untouched.
    const int number = serial::PortNumberOfItem(item);
    if (number < 1)
        return;
    ini.WriteInteger("CommPort", "Port", number);
    auto& comm = form.Comm1;
    comm.SetPortOpen(false);
    serial::SetCommPort(comm, number);
    s.CommPortNumber = static_cast<std::uint8_t>(number);
    // Here the type is judged by the item text containing USB, not by the hardware identifier that
    // discovery checks.
    s.CommPortType = item.find("USB") != std::string::npos ? kInstrumentUsbPort : kChosenPort;
    if (!comm.PortOpen())
        comm.SetPortOpen(true);
    for (int n : kMeasureButtons)
        form.SpeedButton(n).setEnabled(true);
}

} // namespace analyzer
