#include "recorder/CommForm.h"

#include "serial/PortDiscovery.h"
#include "serial/PortMap.h"
#include "serial/TComm.h"
#include "settings/IniFile.h"
#include "toolkit/Dialogs.h"

namespace recorder {

namespace {

int IntOr(const std::string& text, int fallback)
{
    try {
        return settings::StrToInt(text);
    } catch (const settings::EConvertError&) {
        return fallback;
    }
}

} // namespace

TCommForm::TCommForm(serial::TComm& comm, toolkit::StatusBar& status, settings::IniFile& ini,
                     toolkit::Dialogs& dialogs, serial::PortMap& ports)
    : comm_(comm), status_(status), ini_(ini), dialogs_(dialogs), ports_(ports)
{
    Window.setCaption("Communication Port");
    ComboBox1.setItems({"4.8Kbps", "9.6Kbps", "14.4Kbps", "19.2Kbps", "38.4Kbps", "57,6Kbps",
                        "76.8Kbps", "115.2Kbps"});
    BaudGroup.setCaption(" Baud Rate ");
    RadioGroup1.setCaption(" Port ");
    Button1.setCaption("Search again");
    Button2.setCaption("OK");
    ComboBox1.OnChange = [this] { ComboBox1Change(); };
    RadioGroup1.OnChange = [this] { RadioGroup1Click(); };
    Button1.OnClick = [this] { Search(); };
    Button2.OnClick = [this] { Window.Close(); };
}

void TCommForm::Search()
{
    Ready = false;
    status_.setPanelText(0, SearchingText);
    const int baud = IntOr(ini_.ReadString("CommBaudrate", "Baudrate", "2"), 2);
    ComboBox1.setItemIndex(baud);
    if (const auto rate = serial::BaudRateOfIndex(baud))
        comm_.SetBaudRate(*rate);
    const int wanted = IntOr(ini_.ReadString("CommPort", "Port", "2"), 2) & 0xFF;
    if (comm_.PortOpen())
        comm_.SetPortOpen(false);

    const serial::PortSearchResult found = serial::SearchPorts(comm_, ports_, kRecorderPID, wanted, "USB Port !");
    RadioGroup1.setItems(found.items);
    RadioGroup1.setItemIndex(found.selected);
    if (found.selected < 0) {
        dialogs_.information(kPortNotFound);
        status_.setPanelText(0, "Connection Failed");
    } else {
        serial::SetCommPort(comm_, wanted);
        if (!comm_.PortOpen())
            comm_.SetPortOpen(true);
        status_.setPanelText(0, "Port has been opened");
    }
    Ready = true;
}

void TCommForm::ComboBox1Change()
{
    const int index = ComboBox1.itemIndex();
    ini_.WriteInteger("CommBaudrate", "Baudrate", index);
    if (const auto rate = serial::BaudRateOfIndex(index))
        comm_.SetBaudRate(*rate);
    if (comm_.PortOpen()) {
        comm_.SetPortOpen(false);
        comm_.SetPortOpen(true);
    }
}

void TCommForm::RadioGroup1Click()
{
    if (!Ready || RadioGroup1.itemIndex() < 0)
        return;
    const std::string item = RadioGroup1.text();
    const std::string digits = item.size() > 3 ? item.substr(3, 3) : std::string();
    // Characters 4 to 6 must hold the number; anything else is the conversion error.
    const int number = settings::StrToInt(digits);
    ini_.WriteInteger("CommPort", "Port", number);
    if (comm_.PortOpen())
        comm_.SetPortOpen(false);
    serial::SetCommPort(comm_, number);
    comm_.SetPortOpen(true);
}

} // namespace recorder
